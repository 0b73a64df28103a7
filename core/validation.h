#pragma once
// What a question must hold before it is taken in: the entry dialog's rule on "Prihvati", and the
// same rule for every row the tool imports. The question, the answer and the first three wrong
// answers are required; the other three wrong answers may be left out in any mix. Empty means no
// characters at all: a text of blanks counts as given, and nothing is trimmed.
//
// An imported text may be no longer than the dialog's box it would be typed into (core/limits.h).
#include "limits.h"
#include "question.h"

#include <cstddef>

// The longest text field i of a question (field order) may be when typed or imported: the
// category has no box of its own and is bounded only by the file.
constexpr size_t maxEntryLength(int field) {
    return field == 0  ? static_cast<size_t>(MaxQuestionLength)
           : field < 8 ? static_cast<size_t>(MaxAnswerLength)
                       : MaxTextBytes;
}

// A byte the entry dialog cannot put into a text: a control character (NUL to 0x1F, and DEL),
// but the tab, which a paste brings in. The two line breaks among them are refused as such: a
// text is one line.
constexpr bool isControlByte(unsigned char b) {
    return (b < 0x20 && b != '\t') || b == 0x7F;
}

// Where the first control byte of a text other than a line break stands, or npos.
template <typename Text> size_t controlByteAt(const Text& text) {
    for (size_t i = 0; i < static_cast<size_t>(text.size()); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (isControlByte(b) && b != '\n' && b != '\r')
            return i;
    }
    return static_cast<size_t>(-1);
}

// The field that must be given when field i (field order) is empty, or not.
constexpr bool isRequiredField(int field) {
    return field >= 0 && field <= 4;
}

// The box that takes the focus after a failed check; None leaves the focus where it is.
enum class EntryFocus { None, Pitanje, Odgovor };

// What a failed check found missing; the catalogue words it.
enum class EntryProblem {
    None,
    NoQuestion, // the question is empty
    NoAnswer,   // the correct answer is empty
    NoWrong,    // one of the first three wrong answers is empty
};

struct EntryCheck {
    bool ok = true;
    EntryProblem problem = EntryProblem::None; // set when ok is false
    EntryFocus focus = EntryFocus::None;
};

// The texts in field order (question, answer, wrong answers 1 to 6), anything with size(): bytes
// or the dialog's QStrings. The first failing check decides the problem.
template <typename Texts> EntryCheck validateEntry(const Texts& texts) {
    if (texts[0].size() == 0)
        return {false, EntryProblem::NoQuestion, EntryFocus::Pitanje};
    if (texts[1].size() == 0)
        return {false, EntryProblem::NoAnswer, EntryFocus::Odgovor};
    // All three are looked at; any one missing is the one problem.
    int given = 0;
    for (int i = 2; i < 5; ++i)
        given += texts[i].size() == 0 ? 0 : 1;
    if (given < 3)
        return {false, EntryProblem::NoWrong, EntryFocus::None};
    return {};
}
