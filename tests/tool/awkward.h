#pragma once
// Questions of the texts a spreadsheet most likes to change on the way (numbers, dates, formulas,
// blanks at the ends and in between, markup, every Windows-1250 letter, the longest texts), spread
// over the four levels, with optional answers left empty in the middle and at the end.
#include "support/dbimage.h"

#include "format/cp1250.h"

#include <array>
#include <string>
#include <vector>

namespace awkward {

// Windows-1250 bytes of a UTF-8 text.
inline std::string cp(const char* utf8) {
    return *toCp1250(QString::fromUtf8(utf8));
}

inline std::array<LevelTexts, 4> levels() {
    const std::vector<std::string> texts = {
        "1/2",
        "007",
        "=1+1",
        "1e5",
        "+381",
        "-5",
        "TRUE",
        "2024-01-02",
        "12:30",
        "50%",
        "1,5",
        "\"navodnici\" i 'apostrofi'",
        "<b>&amp; & > <",
        " razmak na pocetku",
        "razmak na kraju ",
        "dva  razmaka   i tri",
        "  ",
        cp("ŠĐČĆŽšđčćž"),
        cp("Šta je čađ, a šta žućkasto?"),
        "_x0041_ i _x005F_ kao tekst",
        "tab\tu sredini",
        std::string(254, 'x'),
        std::string(253, 'y') + " ",
        std::string(60, '\x9A'),
    };
    std::array<LevelTexts, 4> levels;
    for (size_t i = 0; i < texts.size(); ++i) {
        QuestionTexts q = MakeQuestion("Pitanje " + std::to_string(i), "Film");
        q[0] = texts[i];
        q[1 + i % 8] = texts[i].substr(0, 60);
        if (i % 3 == 0)
            q[5] = q[6] = q[7] = "";
        if (i % 3 == 1)
            q[6] = q[8] = "";
        levels[i % 4].push_back(q);
    }
    return levels;
}

} // namespace awkward
