#pragma once
// Builds database files byte by byte, independently of the store's writer, so that tests can put
// any content (also a damaged one) beside the program.
#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

using QuestionTexts = std::array<std::string, 9>;
using LevelTexts = std::vector<QuestionTexts>;

// A question whose texts are "<question>", "<question> odgovor", "... n1" ... and the category.
inline QuestionTexts MakeQuestion(const std::string& question, const std::string& category = "") {
    QuestionTexts q;
    q[0] = question;
    q[1] = question + " odgovor";
    for (int i = 1; i <= 6; ++i)
        q[static_cast<size_t>(i + 1)] = question + " n" + std::to_string(i);
    q[8] = category;
    return q;
}

inline std::string DatabaseImage(const std::array<LevelTexts, 4>& levels) {
    std::string out = "Lumora Kvizomat USER baza pitanja    ";
    std::string blocks;
    std::array<int32_t, 4> positions{};
    for (size_t l = 0; l < 4; ++l) {
        positions[l] = static_cast<int32_t>(53 + blocks.size());
        const auto n = static_cast<uint16_t>(levels[l].size());
        blocks += static_cast<char>(n & 0xFF);
        blocks += static_cast<char>(n >> 8);
        for (const auto& q : levels[l])
            for (const auto& t : q) {
                blocks += static_cast<char>(static_cast<unsigned char>(t.size()));
                blocks += t;
            }
    }
    for (int32_t p : positions)
        for (int b = 0; b < 4; ++b)
            out += static_cast<char>((static_cast<uint32_t>(p) >> (8 * b)) & 0xFF);
    return out + blocks;
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}
