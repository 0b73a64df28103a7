#pragma once
// The program keeps every text as Windows-1250 bytes; Qt shows and edits UTF-16. These are the
// only two doors between them. The table is our own so that the mapping is fixed and exact: each
// of the 256 bytes has one character, and a text decoded and encoded again gives back the same
// bytes (the five bytes the code page leaves unassigned map to U+0081, U+0083, U+0088, U+0090 and
// U+0098, as Windows maps them).
#include <QString>
#include <QStringView>
#include <optional>
#include <string>
#include <string_view>

QChar cp1250ToChar(unsigned char byte);

// The byte for a character, or nothing when the code page has none.
std::optional<unsigned char> charToCp1250(QChar ch);

QString fromCp1250(std::string_view bytes);

// The text as UTF-8, by the same mapping, without going through a QString: for writing many
// texts out (the tool's CSV and reports). writeUtf8 needs room at out for 3 bytes for each byte of
// the text and one more; it returns how many it wrote.
size_t writeUtf8(char* out, std::string_view bytes);
void appendUtf8(std::string& out, std::string_view bytes);

// The bytes of a text, or nothing when any character of it has no byte in the code page.
std::optional<std::string> toCp1250(QStringView text);

// True when every character of the text has a byte in the code page.
bool isCp1250(QStringView text);

// The byte of the capital of a letter, for every letter of the code page whose capital it holds
// (a-z and the letters of the upper half: š Š, č Č, đ Đ, ...); any other byte as it is.
unsigned char cp1250Upper(unsigned char byte);
