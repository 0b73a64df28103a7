#include "cp1250.h"

#include <array>
#include <cstring>

namespace {

constexpr std::array<char16_t, 128> kHigh = {
#include "cp1250_table.inc"
};

// Reverse map for the characters of the upper half; built once.
struct Reverse {
    // Indexed by UTF-16 unit; 0 marks a character without a byte, which is unambiguous because the
    // stored values start at 0x80.
    std::array<unsigned char, 0x10000> byteOf{};
    Reverse() {
        for (unsigned i = 0; i < kHigh.size(); ++i)
            byteOf[kHigh[i]] = static_cast<unsigned char>(0x80 + i);
    }
};

const Reverse& reverse() {
    static const Reverse r;
    return r;
}

// Each byte's capital, from Unicode's own case mapping of the byte's character, where the capital
// has a byte of its own.
struct Upper {
    std::array<unsigned char, 256> of{};
    Upper() {
        for (unsigned b = 0; b < 256; ++b) {
            const auto byte = static_cast<unsigned char>(b);
            const std::optional<unsigned char> up = charToCp1250(cp1250ToChar(byte).toUpper());
            of[b] = up ? *up : byte;
        }
    }
};

} // namespace

QChar cp1250ToChar(unsigned char byte) {
    return byte < 0x80 ? QChar(byte) : QChar(kHigh[byte - 0x80]);
}

std::optional<unsigned char> charToCp1250(QChar ch) {
    const char16_t u = ch.unicode();
    if (u < 0x80)
        return static_cast<unsigned char>(u);
    const unsigned char b = reverse().byteOf[u];
    if (b == 0)
        return std::nullopt;
    return b;
}

QString fromCp1250(std::string_view bytes) {
    QString s(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* out = s.data();
    for (const char c : bytes)
        *out++ = cp1250ToChar(static_cast<unsigned char>(c));
    return s;
}

namespace {

// Each byte as UTF-8 (one, two or three bytes), built once from the table.
struct Utf8 {
    std::array<std::array<char, 4>, 256> bytes{};
    std::array<unsigned char, 256> size{};
    Utf8() {
        for (unsigned b = 0; b < 256; ++b) {
            const char16_t u = b < 0x80 ? char16_t(b) : kHigh[b - 0x80];
            if (u < 0x80) {
                bytes[b] = {static_cast<char>(u), 0, 0, 0};
                size[b] = 1;
            } else if (u < 0x800) {
                // U+010D becomes C4 8D: 0x10D >> 6 is 4, and its low six bits are 0x0D.
                bytes[b] = {static_cast<char>(0xC0 | (u >> 6)),
                            static_cast<char>(0x80 | (u & 0x3F)), 0, 0};
                size[b] = 2;
            } else {
                bytes[b] = {static_cast<char>(0xE0 | (u >> 12)),
                            static_cast<char>(0x80 | ((u >> 6) & 0x3F)),
                            static_cast<char>(0x80 | (u & 0x3F)), 0};
                size[b] = 3;
            }
        }
    }
};

const Utf8& utf8() {
    static const Utf8 table;
    return table;
}

} // namespace

// For n bytes the last copy starts no later than offset 3(n - 1), so it ends within 3n + 1.
size_t writeUtf8(char* out, std::string_view bytes) {
    const Utf8& t = utf8();
    char* p = out;
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const e = s + bytes.size();
    for (; s < e; ++s) {
        // Four bytes are copied whatever the size (one fixed-size copy is faster than three
        // cases); the last one may land in the spare byte of the caller's room.
        std::memcpy(p, t.bytes[*s].data(), 4);
        p += t.size[*s];
    }
    return static_cast<size_t>(p - out);
}

void appendUtf8(std::string& out, std::string_view bytes) {
    const size_t at = out.size();
    // Grows to the worst case, then the second resize drops what was not used: two ASCII bytes
    // appended at 10 give 17, then 12.
    out.resize(at + 3 * bytes.size() + 1);
    out.resize(at + writeUtf8(out.data() + at, bytes));
}

std::optional<std::string> toCp1250(QStringView text) {
    std::string out;
    // One UTF-16 unit gives one byte, so the size is known beforehand; a surrogate has no byte and
    // fails the whole text.
    out.resize(static_cast<size_t>(text.size()));
    size_t i = 0;
    for (const QChar ch : text) {
        const auto b = charToCp1250(ch);
        if (!b)
            return std::nullopt;
        out[i++] = static_cast<char>(*b);
    }
    return out;
}

bool isCp1250(QStringView text) {
    for (const QChar ch : text)
        if (!charToCp1250(ch))
            return false;
    return true;
}

unsigned char cp1250Upper(unsigned char byte) {
    static const Upper upper;
    return upper.of[byte];
}
