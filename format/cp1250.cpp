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
