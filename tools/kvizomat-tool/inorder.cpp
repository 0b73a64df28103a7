#include "inorder.h"

#include "format/parallel.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>

void PieceBuffer::append(std::string_view s) {
    char* at = room(s.size());
    std::memcpy(at, s.data(), s.size());
    m_size += s.size();
}

void PieceBuffer::grow(size_t need) {
    // At least doubling keeps the total copying in proportion to the bytes appended. From 65536, a
    // need of 70000 gives 131072 and a need of 200000 gives 200000.
    const size_t capacity = std::max({need, 2 * m_capacity, size_t{64} << 10});
    auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
    // Before the first allocation m_bytes is null, which memcpy must not be given.
    if (m_size)
        std::memcpy(bytes.get(), m_bytes.get(), m_size);
    m_bytes = std::move(bytes);
    m_capacity = capacity;
}

// Unlike the passes that split their work in two halves (runBoth), the pieces here go from the
// thread that made them to the one writer, in order, through a few slots that both threads reuse:
// a hand-off that needs a lock and a condition variable of its own. The second thread itself is
// started as every other one is (SecondThread); without it, this thread makes every piece.
bool writeInOrder(size_t count, size_t perPiece,
                  const std::function<void(size_t, PieceBuffer&)>& format,
                  const std::function<bool(const char*, size_t)>& write,
                  const std::function<bool(size_t, PieceBuffer&)>& seal) {
    const size_t pieces = (count + perPiece - 1) / perPiece;
    // Piece p is made in slot p % Slots, once the piece Slots before it has been written: the
    // memory stays that of a few pieces however long the output.
    constexpr size_t Slots = 4;
    struct Slot {
        PieceBuffer bytes;
        bool ready = false;
        bool sealed = true; // false when seal failed on it
    };
    Slot slots[Slots];
    std::mutex mutex;
    std::condition_variable changed;
    size_t claimed = 0; // pieces taken by either thread
    size_t written = 0; // pieces written
    bool stopped = false;

    const auto make = [&](size_t p) {
        PieceBuffer& into = slots[p % Slots].bytes;
        into.clear();
        const size_t end = std::min(count, (p + 1) * perPiece);
        for (size_t i = p * perPiece; i < end; ++i)
            format(i, into);
        slots[p % Slots].sealed = !seal || seal(p, into);
    };
    const auto canClaim = [&] { return claimed < pieces && claimed < written + Slots; };

    const auto stop = [&] {
        {
            const std::lock_guard lock(mutex);
            stopped = true;
        }
        changed.notify_all();
    };
    // One piece is made here; more are shared with a second thread, which takes the next free one.
    SecondThread second(pieces < 2 ? std::function<void()>() : [&] {
        try {
            std::unique_lock lock(mutex);
            for (;;) {
                changed.wait(lock, [&] { return stopped || claimed >= pieces || canClaim(); });
                if (stopped || claimed >= pieces)
                    return;
                const size_t p = claimed++;
                lock.unlock();
                make(p);
                lock.lock();
                slots[p % Slots].ready = true;
                changed.notify_all();
            }
        } catch (...) {
            // This thread's piece will never be ready: the other one must not wait for it.
            stop();
            throw;
        }
    });

    bool ok = true;
    try {
        std::unique_lock lock(mutex);
        while (ok && written < pieces && !stopped) {
            Slot& next = slots[written % Slots];
            if (next.ready) {
                lock.unlock();
                ok = next.sealed &&
                     (next.bytes.size() == 0 || write(next.bytes.data(), next.bytes.size()));
                lock.lock();
                next.ready = false;
                ++written;
                changed.notify_all();
            } else if (canClaim()) {
                const size_t p = claimed++;
                lock.unlock();
                make(p);
                lock.lock();
                slots[p % Slots].ready = true;
            } else {
                // The second thread is making the next piece to be written.
                changed.wait(lock);
            }
        }
    } catch (...) {
        stop();
        throw;
    }
    stop();
    second.join();
    return ok;
}
