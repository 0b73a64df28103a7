#pragma once
// What "Prihvati" requires before the entry dialog may close, as a function of the eight texts so
// that it can be checked without a window.
#include <QString>
#include <array>

// The box that takes the focus after a failed check; None leaves the focus where it is.
enum class TEntryFocus { None, Pitanje, Odgovor };

struct TEntryCheck {
    bool Ok = true;
    const char* Message = nullptr; // set when Ok is false
    TEntryFocus Focus = TEntryFocus::None;
};

// The texts in box order: question, answer, wrong answers 1 to 6. Empty means no characters at
// all; a text of blanks counts as given. The first failing check decides the message.
TEntryCheck ValidateEntry(const std::array<QString, 8>& texts);
