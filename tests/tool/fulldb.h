#pragma once
// A full database for the tool's round trip and benchmark: four levels of 65,535 questions, the
// most the format allows, with texts of everyday lengths and every byte a text can hold when it is
// typed or imported: all of Windows-1250 but the control characters (the tab is one it may hold),
// with commas, semicolons, quotes and blanks at either end, lengths up to exactly 254 and 60 bytes,
// optional answers left out, and categories from the picker and beyond it. The same bytes on every
// run.
#include "core/database.h"
#include "core/validation.h"

#include <cstdint>
#include <string>

namespace fulldb {

// xorshift64: the same numbers on every machine.
class Random {
public:
    explicit Random(uint64_t seed) : m_s(seed) {}
    uint32_t next() {
        m_s ^= m_s << 13;
        m_s ^= m_s >> 7;
        m_s ^= m_s << 17;
        return static_cast<uint32_t>(m_s >> 32);
    }
    size_t below(size_t n) { return next() % n; }

private:
    uint64_t m_s;
};

// A text of `length` bytes: mostly letters and spaces, now and then any other byte it may hold.
inline std::string text(Random& r, size_t length) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                  "\x8A\x9A\xC8\xE8\xC6\xE6\x8E\x9E\xD0\xF0 ,;\"";
    std::string t(length, ' ');
    for (char& c : t) {
        if (r.below(16) == 0) {
            unsigned char b;
            do
                b = static_cast<unsigned char>(r.below(256));
            while (isControlByte(b));
            c = static_cast<char>(b);
        } else {
            c = letters[r.below(sizeof letters - 1)];
        }
    }
    return t;
}

inline void putText(std::string& out, const std::string& t) {
    out += static_cast<char>(static_cast<unsigned char>(t.size()));
    out += t;
}

// The file's bytes, as the editor would save them. perLevel may be made small for a quick run.
inline std::string image(int perLevel = MaxQuestionsPerLevel) {
    static const char* const categories[] = {"",
                                             "Film",
                                             "Sport",
                                             "Istorija",
                                             "Ostalo",
                                             "Nauka",
                                             "Knji\x9E"
                                             "evnost",
                                             " Film"};
    Random r(0x5EED7001);
    std::string blocks;
    int32_t positions[LevelCount];
    for (int level = 0; level < LevelCount; ++level) {
        positions[level] = static_cast<int32_t>(DatabaseHeaderSize + 16 + blocks.size());
        blocks += static_cast<char>(perLevel & 0xFF);
        blocks += static_cast<char>(perLevel >> 8);
        for (int i = 0; i < perLevel; ++i) {
            const bool longest = r.below(1000) == 0;
            putText(blocks, text(r, longest ? 254 : 38 + r.below(36)));
            for (int f = 1; f <= 4; ++f)
                putText(blocks, text(r, longest ? 60 : 1 + r.below(22)));
            static constexpr size_t percent[3] = {50, 35, 20};
            for (int f = 5; f <= 7; ++f)
                putText(blocks, r.below(100) < percent[f - 5] ? text(r, 1 + r.below(22)) : "");
            putText(blocks, categories[r.below(std::size(categories))]);
        }
    }
    std::string out(DatabaseHeader, DatabaseHeaderSize);
    for (int32_t p : positions)
        for (int b = 0; b < 4; ++b)
            out += static_cast<char>((static_cast<uint32_t>(p) >> (8 * b)) & 0xFF);
    return out + blocks;
}

} // namespace fulldb
