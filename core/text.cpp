/*
 * Gives a text its own block of bytes, and reuses, grows or hands over that block. assign and
 * append write in place while the owned block has room; otherwise they fill a new block, release
 * the old one and only then store the new address in m_bits. Bytes behind a file view are only
 * read: a change copies them first or drops the view.
 */
#include "text.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <ostream>
#include <stdexcept>

namespace {

// Sizes are kept in 32 bits, so a longer one throws here instead of being cut by the cast.
uint32_t CheckedSize(size_t n) {
    if (n > std::numeric_limits<uint32_t>::max() - 64)
        throw std::length_error("Text: too long");
    return static_cast<uint32_t>(n);
}

} // namespace

Text::Heap* Text::Allocate(size_t capacity) {
    // With at least 8 bytes of room, a 3-byte text can grow to 8 in place.
    const uint32_t room = CheckedSize(std::max<size_t>(capacity, 8));
    auto* h = static_cast<Heap*>(::operator new(sizeof(Heap) + room));
    h->size = 0;
    h->capacity = room;
    return h;
}

Text::Text(Text&& other) {
    if (other.owns()) {
        m_bits = other.m_bits;
        other.m_bits = 0;
    } else {
        // other keeps its file view; only an owned block is taken from it, which leaves it empty.
        assign(other.view());
    }
}

Text& Text::operator=(const Text& other) {
    if (this != &other)
        assign(other.view());
    return *this;
}

Text& Text::operator=(Text&& other) {
    if (this == &other)
        return *this;
    if (!other.owns())
        return assign(other.view());
    release();
    m_bits = other.m_bits;
    other.m_bits = 0;
    return *this;
}

Text& Text::assign(std::string_view s) {
    const uint32_t n = CheckedSize(s.size());
    if (owns() && n <= heap()->capacity) {
        // s may be a part of this very text; an empty view may have no bytes at all.
        if (n > 0)
            std::memmove(heap()->bytes(), s.data(), n);
        heap()->size = n;
        return *this;
    }
    if (n == 0) {
        release();
        return *this;
    }
    // Allocated before the release, so a throw leaves the old text as it was.
    Heap* h = Allocate(n);
    std::memcpy(h->bytes(), s.data(), n);
    h->size = n;
    release();
    m_bits = reinterpret_cast<uintptr_t>(h);
    return *this;
}

Text& Text::append(std::string_view s) {
    if (s.empty())
        return *this;
    const std::string_view now = view();
    const uint32_t n = CheckedSize(now.size() + s.size());
    if (owns() && n <= heap()->capacity) {
        std::memmove(heap()->bytes() + now.size(), s.data(), s.size());
        heap()->size = n;
        return *this;
    }
    // Doubling keeps repeated appends cheap: 10 bytes in a room of 10, plus 1, get room for 20.
    // The old block is released last because s may lie in it.
    Heap* h = Allocate(std::max<size_t>(n, 2 * now.size()));
    std::memcpy(h->bytes(), now.data(), now.size());
    std::memcpy(h->bytes() + now.size(), s.data(), s.size());
    h->size = n;
    release();
    m_bits = reinterpret_cast<uintptr_t>(h);
    return *this;
}

void Text::clear() noexcept {
    // The block stays, so the next assign can reuse its room.
    if (owns())
        heap()->size = 0;
    else
        m_bits = 0; // a text that points into the file is always just as it was read
}

char& Text::operator[](size_t i) {
    if (!owns()) {
        if (empty()) {
            // Like std::string, s[s.size()] of an empty text is a zero byte that must not change.
            static char none;
            // Zeroed on each call, so a byte written through an earlier reference does not last.
            none = 0;
            return none;
        }
        const std::string_view viewed = view();
        Heap* h = Allocate(viewed.size());
        std::memcpy(h->bytes(), viewed.data(), viewed.size());
        h->size = static_cast<uint32_t>(viewed.size());
        m_bits = reinterpret_cast<uintptr_t>(h);
    }
    return heap()->bytes()[i];
}

std::string Text::Join(std::string_view a, std::string_view b) {
    std::string out;
    out.reserve(a.size() + b.size());
    out.append(a).append(b);
    return out;
}

std::ostream& operator<<(std::ostream& out, const Text& t) {
    return out << t.view();
}
