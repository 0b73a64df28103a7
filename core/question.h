#pragma once
// One question: nine texts of Windows-1250 bytes, held as they are, never converted.
#include "text.h"

#include <array>
#include <string>

// The most bytes a text can have in the file (its length is one byte).
inline constexpr size_t MaxTextBytes = 255;

struct Question {
    Text Pitanje;
    Text Odgovor;
    Text Netacno1;
    Text Netacno2;
    Text Netacno3;
    Text Netacno4;
    Text Netacno5;
    Text Netacno6;
    Text Kategorija;

    // The nine texts in field order, which is also the order in the file and in the list's columns.
    static constexpr int FieldCount = 9;
    Text& field(int i) { return this->*kFields[i]; }
    const Text& field(int i) const { return this->*kFields[i]; }

private:
    // The fields in file order, so that field(i) cannot drift from the declaration.
    static Text Question::*const kFields[FieldCount];
};
