#include "cp1250.h"

#include <array>

namespace {

constexpr std::array<char16_t, 128> kHigh = {
#include "cp1250_table.inc"
};

// Reverse map for the characters of the upper half; built once.
struct Reverse {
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

void appendUtf8(std::string& out, std::string_view bytes) {
    // Each byte of the upper half as UTF-8 (two or three bytes), built once from the table.
    struct Utf8 {
        std::array<std::array<char, 3>, 128> bytes{};
        std::array<unsigned char, 128> size{};
        Utf8() {
            for (unsigned i = 0; i < 128; ++i) {
                const char16_t u = kHigh[i];
                if (u < 0x800) {
                    bytes[i] = {static_cast<char>(0xC0 | (u >> 6)),
                                static_cast<char>(0x80 | (u & 0x3F)), 0};
                    size[i] = 2;
                } else {
                    bytes[i] = {static_cast<char>(0xE0 | (u >> 12)),
                                static_cast<char>(0x80 | ((u >> 6) & 0x3F)),
                                static_cast<char>(0x80 | (u & 0x3F))};
                    size[i] = 3;
                }
            }
        }
    };
    static const Utf8 utf8;
    size_t i = 0;
    while (i < bytes.size()) {
        // A run of ASCII goes as it is.
        size_t j = i;
        while (j < bytes.size() && static_cast<unsigned char>(bytes[j]) < 0x80)
            ++j;
        out.append(bytes.data() + i, j - i);
        if (j == bytes.size())
            break;
        const unsigned high = static_cast<unsigned char>(bytes[j]) - 0x80u;
        out.append(utf8.bytes[high].data(), utf8.size[high]);
        i = j + 1;
    }
}

std::optional<std::string> toCp1250(QStringView text) {
    std::string out;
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
