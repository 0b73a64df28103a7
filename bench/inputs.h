#pragma once
// The databases the benchmarks run on, generated here the same on every run and every machine:
// Serbian words with the Windows-1250 letters, questions that begin with one of twenty letters (so
// a one-letter filter keeps about a twentieth of a level, "kol" about a hundredth), optional wrong
// answers often left out, eight categories and some questions without one; or, for the worst case,
// every text 255 bytes.
#include <string>

namespace bench {

struct Input {
    std::string name;
    std::string image;  // the file's bytes
    int questions = 0;  // in all levels
    int level = 1;      // a full level, the one the list shows
    int levelCount = 0; // its questions
    double questionBytes = 0, answerBytes = 0;
};

// Levels 1..levels hold perLevel questions each, the others none (worst: every text 255 bytes).
Input Generate(const std::string& name, int levels, int perLevel, bool worst);

} // namespace bench
