#pragma once
// The limits of the database, written once: those the file format sets (the 255-byte text, the
// 65,535 questions of a level, the four levels) and the shorter ones the question dialog keeps to,
// which the companion tools check as well. Also the names of the levels: their numerals and the
// captions the window lists them by.
#include "format/questionfile.h"

// MaxTextBytes, MaxQuestionsPerLevel, LevelCount and RecordFields come from the file format.

// The question dialog: the question's box takes 254 characters, every other box 60 (one character
// is one byte in Windows-1250).
inline constexpr int MaxQuestionLength = 254;
inline constexpr int MaxAnswerLength = 60;

// The numeral of a level, 1..4 ("I".."IV"); empty for any other number.
inline const char* levelNumeral(int level) {
    static const char* const numerals[LevelCount + 1] = {"", "I", "II", "III", "IV"};
    return level >= 1 && level <= LevelCount ? numerals[level] : "";
}

// The caption of a level, 1..4, as the level picker, the move menu and the question dialog show
// it, and as messages about a level of the window name it; empty for any other number.
inline const char* levelCaption(int level) {
    static const char* const captions[LevelCount + 1] = {"", "I (najteza pitanja)", "II", "III",
                                                         "IV (najlaksa pitanja)"};
    return level >= 1 && level <= LevelCount ? captions[level] : "";
}
