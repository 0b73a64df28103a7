#pragma once
// A text of the store: single bytes in Windows-1250, held as they are, never converted.
//
// It reads and is written like a std::string of bytes (assignment from std::string, size(),
// operator[], comparison, conversion to std::string and std::string_view), but it takes 16 bytes
// instead of 32 and, for the texts the file reader loads, no allocation of its own: those point
// into the bytes read from the file, which the question list that holds their record keeps alive.
// Such a text is never handed on as it is: copying or moving it copies its bytes, so a Text that
// leaves its record always owns what it shows.
//
// data() is not terminated by a zero byte; use str() or a std::string for C interfaces.
// (std::strong_ordering comes with <string_view>; moc cannot parse <compare> itself.)
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

class TKvizomatList;

class Text {
public:
    Text() noexcept = default;
    Text(const char* s) { assign(std::string_view(s)); }
    Text(const std::string& s) { assign(std::string_view(s)); }
    Text(std::string_view s) { assign(s); }
    Text(const char* s, size_t n) { assign(std::string_view(s, n)); }
    Text(const Text& other) { assign(other.view()); }
    // Takes over the other text's bytes when it owns them; copies them when they are borrowed.
    Text(Text&& other);
    ~Text() {
        if (owns())
            delete[] data_;
    }

    Text& operator=(const Text& other);
    Text& operator=(Text&& other);
    Text& operator=(std::string_view s) { return assign(s); }
    Text& operator=(const std::string& s) { return assign(std::string_view(s)); }
    Text& operator=(const char* s) { return assign(std::string_view(s)); }

    Text& assign(std::string_view s);
    Text& assign(const char* s, size_t n) { return assign(std::string_view(s, n)); }
    Text& append(std::string_view s);
    Text& operator+=(std::string_view s) { return append(s); }
    Text& operator+=(char c) { return append(std::string_view(&c, 1)); }
    void clear() noexcept {
        size_ = 0;
        if (!owns())
            data_ = kNoBytes; // a text that points into the file is always just as it was read
    }

    size_t size() const noexcept { return size_; }
    size_t length() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    const char* data() const noexcept { return data_; }
    const char* begin() const noexcept { return data_; }
    const char* end() const noexcept { return data_ + size_; }
    const char& operator[](size_t i) const noexcept { return data_[i]; }
    // Writing a byte makes the text own its bytes first.
    char& operator[](size_t i);

    std::string_view view() const noexcept { return {data_, size_}; }
    // The text points into the bytes read from the file, where its length byte stands right
    // before it (the writer copies such texts in runs, without looking at them one by one).
    bool Borrowed() const noexcept { return capacity_ == 0 && data_ != kNoBytes; }
    std::string str() const { return std::string(data_, size_); }
    operator std::string_view() const noexcept { return view(); }
    operator std::string() const { return str(); }

    int compare(std::string_view s) const noexcept { return view().compare(s); }

    friend bool operator==(const Text& a, const Text& b) noexcept { return a.view() == b.view(); }
    friend bool operator==(const Text& a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator==(const Text& a, const std::string& b) noexcept {
        return a.view() == std::string_view(b);
    }
    friend bool operator==(const Text& a, const char* b) noexcept {
        return a.view() == std::string_view(b);
    }
    friend std::strong_ordering operator<=>(const Text& a, const Text& b) noexcept {
        return a.view() <=> b.view();
    }
    friend std::strong_ordering operator<=>(const Text& a, std::string_view b) noexcept {
        return a.view() <=> b;
    }
    friend std::strong_ordering operator<=>(const Text& a, const std::string& b) noexcept {
        return a.view() <=> std::string_view(b);
    }
    friend std::strong_ordering operator<=>(const Text& a, const char* b) noexcept {
        return a.view() <=> std::string_view(b);
    }

    friend std::string operator+(const Text& a, const Text& b) { return Join(a, b); }
    friend std::string operator+(const Text& a, std::string_view b) { return Join(a, b); }
    friend std::string operator+(const Text& a, const std::string& b) { return Join(a, b); }
    friend std::string operator+(const Text& a, const char* b) { return Join(a, b); }
    friend std::string operator+(std::string_view a, const Text& b) { return Join(a, b); }
    friend std::string operator+(const std::string& a, const Text& b) { return Join(a, b); }
    friend std::string operator+(const char* a, const Text& b) { return Join(a, b); }

private:
    friend class TKvizomatList;

    // A text that points into bytes someone else keeps alive (the list that holds its record).
    struct Borrow {};
    Text(Borrow, const char* bytes, uint32_t n) noexcept : data_(bytes), size_(n) {}

    static std::string Join(std::string_view a, std::string_view b);
    bool owns() const noexcept { return capacity_ != 0; }
    void release() noexcept;

    // What a text that holds no bytes of its own or of the file points to.
    static constexpr char kNoBytes[1] = {};

    const char* data_ = kNoBytes;
    uint32_t size_ = 0;
    // The size of the buffer this text owns (allocated with new[]), or 0 when it owns none.
    uint32_t capacity_ = 0;
};

std::ostream& operator<<(std::ostream& out, const Text& t);
