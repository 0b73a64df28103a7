// The rows of an input read on a second thread and taken on the calling one (rowpipe.h).
#include "rowpipe.h"

#include "format/parallel.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

namespace {

// A batch is handed over at this many rows and problems, or this many bytes of cells.
constexpr size_t BatchEvents = 1024;
constexpr size_t BatchBytes = size_t{256} << 10;
// Batches read and not taken yet: the reader waits beyond that.
constexpr size_t Waiting = 2;

struct Event {
    bool problem = false;
    SheetRow row;
    Place place;
    std::string reason;
};

struct Batch {
    std::vector<Event> events; // the first `used` are this batch's; the rest keep their room
    size_t used = 0;
    size_t bytes = 0;
    qint64 position = 0;
};

class Pipe {
public:
    explicit Pipe(const std::function<qint64()>& position) : m_position(position) {}

    // The reader's side.
    bool row(SheetRow&& row) {
        if (m_stop.load(std::memory_order_relaxed))
            return false;
        Event& e = next();
        e.problem = false;
        // The room of the cells of a row taken before goes back to the reader with this one, for
        // the next row's cells (what a reader leaves in a row it handed on is its to keep).
        std::vector<std::string> room = std::move(e.row.cells);
        e.row = std::move(row);
        row.cells = std::move(room);
        for (const std::string& c : e.row.cells)
            m_filling.bytes += c.size() + sizeof c;
        if (m_filling.used >= BatchEvents || m_filling.bytes >= BatchBytes)
            handOver();
        return !m_stop.load(std::memory_order_relaxed);
    }
    void problem(const Place& place, std::string reason) {
        Event& e = next();
        e.problem = true;
        e.place = place;
        e.reason = std::move(reason);
        if (m_filling.used >= BatchEvents)
            handOver();
    }
    // The reader has ended, or failed: what is left is handed over, and the taker told.
    void finish() {
        if (m_filling.used > 0)
            handOver();
        std::lock_guard lock(m_mutex);
        m_finished = true;
        m_ready.notify_all();
    }

    // The taker's side: every batch in order, until the reader has finished.
    void take(const RowSink& rows, const ProblemSink& problems,
              const std::function<void(qint64)>& progress) {
        for (;;) {
            Batch batch;
            {
                std::unique_lock lock(m_mutex);
                m_ready.wait(lock, [&] { return !m_queue.empty() || m_finished; });
                if (m_queue.empty())
                    return;
                batch = std::move(m_queue.front());
                m_queue.pop_front();
            }
            m_room.notify_one();
            if (progress)
                progress(batch.position);
            for (size_t i = 0; i < batch.used && !m_stop.load(std::memory_order_relaxed); ++i) {
                Event& e = batch.events[i];
                if (e.problem)
                    problems(e.place, std::move(e.reason));
                else if (!rows(std::move(e.row)))
                    stop();
            }
            std::lock_guard lock(m_mutex);
            m_spare.push_back(std::move(batch));
        }
    }
    // The taker wants no more: the reader's next row is refused, and it is waited for no longer.
    void stop() {
        std::lock_guard lock(m_mutex);
        m_stop.store(true, std::memory_order_relaxed);
        m_room.notify_all();
    }

private:
    Event& next() {
        if (m_filling.used == m_filling.events.size())
            m_filling.events.emplace_back();
        return m_filling.events[m_filling.used++];
    }
    void handOver() {
        m_filling.position = m_position ? m_position() : 0;
        std::unique_lock lock(m_mutex);
        m_room.wait(lock, [&] { return m_queue.size() < Waiting || m_stop.load(); });
        if (m_stop.load()) {
            m_filling.used = 0;
            m_filling.bytes = 0;
            return;
        }
        m_queue.push_back(std::move(m_filling));
        m_filling = Batch();
        if (!m_spare.empty()) {
            m_filling = std::move(m_spare.back());
            m_spare.pop_back();
        }
        m_filling.used = 0;
        m_filling.bytes = 0;
        m_ready.notify_one();
    }

    const std::function<qint64()>& m_position;
    std::mutex m_mutex;
    std::condition_variable m_ready, m_room;
    std::deque<Batch> m_queue;
    std::vector<Batch> m_spare;
    bool m_finished = false;
    std::atomic<bool> m_stop{false};
    Batch m_filling; // the reader's
};

} // namespace

bool readBeside(const RowReader& read, const std::function<qint64()>& position, const RowSink& rows,
                const ProblemSink& problems, const std::function<void(qint64)>& progress,
                std::string& error) {
    Pipe pipe(position);
    bool ok = false;
    std::string readError;
    SecondThread reader([&] {
        // However the reading ends, the taker hears that it has.
        struct Finish {
            Pipe& pipe;
            ~Finish() { pipe.finish(); }
        } finish{pipe};
        ok = read(
            [&](SheetRow&& row) { return pipe.row(std::move(row)); },
            [&](const Place& place, std::string reason) { pipe.problem(place, std::move(reason)); },
            readError);
    });
    if (!reader.running()) {
        // No second thread: the reader gives its rows straight to the sinks, with the progress
        // every thousand rows.
        size_t n = 0;
        return read(
            [&](SheetRow&& row) {
                if (progress && (++n & 1023) == 0 && position)
                    progress(position());
                return rows(std::move(row));
            },
            problems, error);
    }
    try {
        pipe.take(rows, problems, progress);
    } catch (...) {
        pipe.stop();
        reader.join();
        throw;
    }
    reader.join();
    error = readError;
    return ok;
}
