/*
 * Manages the bytes behind a Text, which either owns a heap buffer or points at bytes it must not
 * free or write. A capacity of 0 marks the second state, and every change of contents tests it
 * first. Copies, and moves from a text that owns nothing, go through assign, which gives non-empty
 * contents a buffer of their own.
 */
#include "text.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <ostream>
#include <stdexcept>

namespace {

uint32_t CheckedSize(size_t n) {
    if (n > std::numeric_limits<uint32_t>::max())
        throw std::length_error("Text: too long");
    return static_cast<uint32_t>(n);
}

} // namespace

// Moving from a text without its own buffer may allocate, and so may throw.
Text::Text(Text&& other) {
    if (other.owns()) {
        data_ = other.data_;
        size_ = other.size_;
        capacity_ = other.capacity_;
        other.data_ = kNoBytes;
        other.size_ = 0;
        other.capacity_ = 0;
    } else {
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
    data_ = other.data_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    other.data_ = kNoBytes;
    other.size_ = 0;
    other.capacity_ = 0;
    return *this;
}

Text& Text::assign(std::string_view s) {
    const uint32_t n = CheckedSize(s.size());
    // An owned buffer is kept for reuse; otherwise the pointer is reset so that Borrowed() turns
    // false.
    if (n == 0) {
        size_ = 0;
        if (!owns())
            data_ = kNoBytes;
        return *this;
    }
    if (owns() && n <= capacity_) {
        // s may be a part of this very text.
        std::memmove(const_cast<char*>(data_), s.data(), n);
        size_ = n;
        return *this;
    }
    // The old buffer goes only after the copy: s may lie inside it, and a failed allocation leaves
    // the text unchanged.
    char* bytes = new char[n];
    std::memcpy(bytes, s.data(), n);
    release();
    data_ = bytes;
    size_ = n;
    capacity_ = n;
    return *this;
}

Text& Text::append(std::string_view s) {
    if (s.empty())
        return *this;
    const uint32_t n = CheckedSize(size_t{size_} + s.size());
    if (owns() && n <= capacity_) {
        std::memmove(const_cast<char*>(data_) + size_, s.data(), s.size());
        size_ = n;
        return *this;
    }
    // Doubling keeps repeated appends cheap: a full buffer of 10 grows to 20 for one more byte. A
    // text that owns nothing gets exactly n.
    const uint32_t capacity = CheckedSize(std::max<size_t>(n, size_t{capacity_} * 2));
    char* bytes = new char[capacity];
    std::memcpy(bytes, data_, size_);
    std::memcpy(bytes + size_, s.data(), s.size());
    release();
    data_ = bytes;
    size_ = n;
    capacity_ = capacity;
    return *this;
}

char& Text::operator[](size_t i) {
    if (size_ == 0) {
        // Like std::string, s[s.size()] of an empty text is a zero byte that must not be changed.
        static char none;
        // Cleared at each call, in case an earlier caller wrote to it.
        none = 0;
        return none;
    }
    if (!owns()) {
        const std::string_view borrowed = view();
        char* bytes = new char[borrowed.size()];
        std::memcpy(bytes, borrowed.data(), borrowed.size());
        data_ = bytes;
        capacity_ = size_;
    }
    return const_cast<char*>(data_)[i];
}

// Leaves size_ as it was, so the caller must set it along with the new bytes.
void Text::release() noexcept {
    if (owns())
        delete[] data_;
    data_ = kNoBytes;
    capacity_ = 0;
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
