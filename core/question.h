#pragma once
// One question: nine texts of Windows-1250 bytes, held as they are, never converted.
#include "limits.h"
#include "text.h"

#include <array>
#include <string>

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
    static constexpr int FieldCount = RecordFields;
    Text& field(int i) { return this->*kFields[i]; }
    const Text& field(int i) const { return this->*kFields[i]; }

    bool operator==(const Question&) const = default;

private:
    // The fields in file order, so that field(i) cannot drift from the declaration.
    static Text Question::*const kFields[FieldCount];
};
