#pragma once
// A text of the store: single bytes in Windows-1250, held as they are, never converted.
//
// It reads and is written like a std::string of bytes (assignment from std::string, size(),
// operator[], comparison, conversion to std::string and std::string_view), but it takes 8 bytes
// instead of 32. A text either owns its bytes or is a file view: it points at its length byte in
// the bytes read from the file, which the question list that holds its record keeps alive. The
// file views are what makes opening cheap, with no allocation and no copy per text: the open of
// the full database (its level I, 65,535 questions) takes 4.7 ms with them and 13.5 ms with every
// text a copy of its own, that of the worst one (every text 255 bytes) 14 to 19 ms against 105 ms,
// the peak memory 48 MiB against 68 MiB; and a save writes the runs of questions unchanged since
// straight from those bytes (the worst database's save 2.2 to 2.9 times its floor against 17 to 20
// times). A file view is never handed on as it is: copying or moving it copies its bytes, so a
// Text that leaves its record always owns what it shows.
//
// data() is not terminated by a zero byte; use str() or a std::string for C interfaces.
// (std::strong_ordering comes with <string_view>; moc cannot parse <compare> itself.)
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <new>
#include <string>
#include <string_view>

class Text {
public:
    // Where a file view's length byte stands, followed by its bytes. Whoever makes a text of it
    // keeps those bytes alive for as long as the text is (the question list, for the records it
    // reads).
    struct FileView {
        const unsigned char* lengthByte;
    };

    Text() noexcept = default;
    Text(const char* s) { assign(std::string_view(s)); }
    Text(const std::string& s) { assign(std::string_view(s)); }
    Text(std::string_view s) { assign(s); }
    Text(const char* s, size_t n) { assign(std::string_view(s, n)); }
    Text(const Text& other) { assign(other.view()); }
    // Takes over the other text's bytes when it owns them; copies them from a file view.
    Text(Text&& other);
    ~Text() { release(); }

    Text& operator=(const Text& other);
    Text& operator=(Text&& other);
    // Makes the text that file view, letting go of any bytes of its own.
    Text& operator=(FileView v) noexcept {
        release();
        m_bits = reinterpret_cast<uintptr_t>(v.lengthByte) | kFileViewBit;
        return *this;
    }
    Text& operator=(std::string_view s) { return assign(s); }
    Text& operator=(const std::string& s) { return assign(std::string_view(s)); }
    Text& operator=(const char* s) { return assign(std::string_view(s)); }

    Text& assign(std::string_view s);
    Text& assign(const char* s, size_t n) { return assign(std::string_view(s, n)); }
    Text& append(std::string_view s);
    Text& operator+=(std::string_view s) { return append(s); }
    Text& operator+=(char c) { return append(std::string_view(&c, 1)); }
    void clear() noexcept;

    size_t size() const noexcept {
        if (isFileView())
            return *lengthByte();
        return m_bits ? heap()->size : 0;
    }
    size_t length() const noexcept { return size(); }
    bool empty() const noexcept { return size() == 0; }
    const char* data() const noexcept {
        if (isFileView())
            return reinterpret_cast<const char*>(lengthByte() + 1);
        return m_bits ? heap()->bytes() : kNoBytes;
    }
    const char* begin() const noexcept { return data(); }
    const char* end() const noexcept { return data() + size(); }
    const char& operator[](size_t i) const noexcept { return data()[i]; }
    // Writing a byte makes the text own its bytes first.
    char& operator[](size_t i);

    std::string_view view() const noexcept {
        if (isFileView())
            return {reinterpret_cast<const char*>(lengthByte() + 1), *lengthByte()};
        return m_bits ? std::string_view(heap()->bytes(), heap()->size) : std::string_view();
    }
    std::string str() const { return std::string(view()); }
    operator std::string_view() const noexcept { return view(); }
    operator std::string() const { return str(); }

    // The text is a file view, unchanged since it was read (the writer copies runs of such texts
    // whole, without looking at them one by one).
    bool isFileView() const noexcept { return (m_bits & kFileViewBit) != 0; }
    // For a file view: its length byte, followed by its bytes.
    const unsigned char* lengthByte() const noexcept {
        return reinterpret_cast<const unsigned char*>(m_bits & ~kFileViewBit);
    }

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
    // The bytes a text owns: a block of its own, its size and room first, then capacity bytes.
    struct Heap {
        uint32_t size;
        uint32_t capacity;
        char* bytes() noexcept { return reinterpret_cast<char*>(this + 1); }
    };

    static std::string Join(std::string_view a, std::string_view b);
    static Heap* Allocate(size_t capacity);
    Heap* heap() const noexcept { return reinterpret_cast<Heap*>(m_bits); }
    bool owns() const noexcept { return m_bits != 0 && !isFileView(); }
    // Inline: a list freed drops hundreds of thousands of texts, most of them file views.
    void release() noexcept {
        if (owns())
            ::operator delete(heap());
        m_bits = 0;
    }

    // User-space addresses never have their top bit set: it marks a file view.
    static_assert(sizeof(uintptr_t) == 8, "a text keeps its kind in the top bit of an address");
    static constexpr uintptr_t kFileViewBit = uintptr_t{1} << 63;
    static constexpr char kNoBytes[1] = {};

    // 0: no bytes; kFileViewBit | the address of the length byte: a file view; otherwise the
    // address of the Heap the text owns.
    uintptr_t m_bits = 0;
};

std::ostream& operator<<(std::ostream& out, const Text& t);
