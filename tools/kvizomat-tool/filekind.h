#pragma once
// What a file holds, told from its first bytes, so that a file given in the wrong place is named
// for what it is: a question database given where a CSV is expected, a CSV given where the
// database is, a workbook, a ZIP of something else, text in UTF-16, or bytes that are not text at
// all. It decides nothing about reading: the readers read as before; this only chooses the words
// when a command refuses a file.
#include <QString>

#include <cstddef>

enum class ContentKind { Empty, Database, Workbook, Zip, Text, Utf16Text, Binary };

// From the first bytes of a file (a few KiB are enough; more are not looked at).
ContentKind contentKind(const char* head, size_t size);
// From the file at path, read for its first bytes; Text when it cannot be read ("-" included).
ContentKind contentKindOf(const QString& path);

// How many of a file's first bytes contentKind looks at.
inline constexpr size_t ContentHeadBytes = 4096;
