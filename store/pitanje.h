#pragma once
// One question: nine texts of Windows-1250 bytes, held as they are, never converted.
#include <array>
#include <string>

// A text of the store: single bytes in Windows-1250, at most 255 of them in the file.
using Text = std::string;

// The most bytes a text can have in the file (its length is one byte).
inline constexpr size_t MaxTextBytes = 255;

struct TPitanje {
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
    Text& Field(int i);
    const Text& Field(int i) const;
};

using PPitanje = TPitanje*;
