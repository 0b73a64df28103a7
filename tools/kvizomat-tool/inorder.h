#pragma once
// Output made of many small items (a CSV's rows, a report's lines), turned into bytes on two
// threads and written on one, in the order of the items: the bytes are the same whichever thread
// made which part.
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>

// Bytes growing at the end, without the zero-filling of a string that grows.
class PieceBuffer {
public:
    // Room for n more bytes at the end; commit(end) keeps what was written there, up to end.
    char* room(size_t n) {
        if (m_capacity - m_size < n)
            grow(m_size + n);
        return m_bytes.get() + m_size;
    }
    void commit(const char* end) { m_size = static_cast<size_t>(end - m_bytes.get()); }
    void append(std::string_view s);
    void clear() { m_size = 0; }
    void swap(PieceBuffer& other) noexcept {
        std::swap(m_bytes, other.m_bytes);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
    }
    const char* data() const { return m_bytes.get(); }
    size_t size() const { return m_size; }

private:
    void grow(size_t need);
    std::unique_ptr<char[]> m_bytes;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

// Turns the items [0, count) into bytes, format(i, into) appending item i, in pieces of perPiece
// items taken by this thread and a second one as each becomes free, and hands each piece to write,
// on this thread, in order. format must be safe to call from both threads at once. Stops at the
// first write that fails and returns false.
//
// When seal is given, it is called on the thread that made a piece, once the piece is made, with
// the piece's number and its bytes, and what it leaves in them is what is written (a compressed
// form, say); it must be safe to call from both threads at once too. A seal that returns false
// stops the output as a failed write does.
bool writeInOrder(size_t count, size_t perPiece,
                  const std::function<void(size_t, PieceBuffer&)>& format,
                  const std::function<bool(const char*, size_t)>& write,
                  const std::function<bool(size_t, PieceBuffer&)>& seal = {});
