#pragma once
// The tool's CSV: questions written out as UTF-8 CSV (RFC 4180, every field quoted, CRLF line
// ends) under the header row below, and read back as rows from such a file or from what a
// spreadsheet saves (a UTF-8 byte-order mark, Windows-1250, ";" as the separator, Excel's "sep="
// line, CRLF line ends). Reading and writing the CSV itself is libcsv's; the importer makes
// questions of the rows.
#include "sheet.h"

#include "core/checks.h"

#include <QtGlobal>

#include <array>
#include <functional>
#include <string>
#include <string_view>

class QIODevice;

// The header row's names, in the order the tool writes the columns.
inline constexpr std::array<std::string_view, 10> CsvColumns = {
    "nivo",     "pitanje",  "odgovor",  "netacan1", "netacan2",
    "netacan3", "netacan4", "netacan5", "netacan6", "kategorija"};

// Writes the questions of every level (level 0) or of one level, in store order, as CSV with its
// header row, handing it to write piece by piece (a few hundred kilobytes at a time, so that the
// whole CSV is never in memory at once). Stops and returns false as soon as write does.
using CsvSink = std::function<bool(const char* bytes, size_t size)>;
bool exportCsv(Database& db, int level, const CsvSink& write);

// How the bytes of a CSV are read: as the file shows itself (UTF-8 where it is UTF-8, otherwise
// Windows-1250, what a Windows spreadsheet saves as plain CSV, where the bytes can be that), or as
// the user says.
enum class TextEncoding { Detect, Utf8, Cp1250 };

// What the reading found about the CSV as a whole.
struct CsvFacts {
    bool cp1250 = false;        // its bytes were read as Windows-1250
    char delimiter = ',';       // "," or ";" as the header row has them, or what "sep=" names
    bool separatorLine = false; // it began with a spreadsheet's "sep=" line
    int lines = 0;
};

// Reads the CSV in `in` from its start (a file: the encoding is found on a first pass over it,
// unless one is given): every row goes to sink, its cells in UTF-8, with the line where it
// begins and the row a spreadsheet shows it in; every place where the quotes are not in their
// place goes to problem, and the reading goes on from the next record the quotes allow. An
// unclosed quote is reported on the line where it opened. False, with error, when the device
// cannot be read. (The caller shows progress from the device's position, as for a workbook.)
bool readCsv(QIODevice& in, TextEncoding encoding, const RowSink& sink, const ProblemSink& problem,
             CsvFacts& facts, std::string& error);
