#pragma once
// The tool's CSV: questions written out as UTF-8 CSV (RFC 4180, every field quoted, CRLF line
// ends) under the header row below, and read back from such a file or from what a spreadsheet
// saves (a UTF-8 byte-order mark, ";" as the separator, CRLF line ends). Reading and writing the
// CSV itself is libcsv's; this file maps its rows to questions and checks each row as the entry
// dialog checks a question.
#include "core/checks.h"
#include "core/database.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The header row's names, in the order the tool writes the columns.
inline constexpr std::array<std::string_view, 10> CsvColumns = {
    "nivo",     "pitanje",  "odgovor",  "netacan1", "netacan2",
    "netacan3", "netacan4", "netacan5", "netacan6", "kategorija"};

// Writes the questions of every level (level 0) or of one level, in store order, as CSV with its
// header row, handing it to write piece by piece (a few hundred kilobytes at a time, so that the
// whole CSV is never in memory at once). Stops and returns false as soon as write does.
using CsvSink = std::function<bool(const char* bytes, size_t size)>;
bool exportCsv(const LoadedDatabase& db, int level, const CsvSink& write);

// A row read from CSV, ready to be added: its level and its nine texts in Windows-1250.
struct CsvQuestion {
    int line = 0; // where the row begins in the file, 1-based
    int level = 0;
    std::array<std::string, Question::FieldCount> texts;
};

// Why a row (or the file, line 0 or the header's line) cannot be taken.
struct CsvError {
    int line = 0;
    std::string reason; // Serbian, plain letters
};

// Reads the CSV bytes. forcedLevel (1..4) puts every row into that level and makes the "nivo"
// column optional; 0 takes each row's level from that column. Every row is checked; rows that
// pass are returned in file order, and every failure is added to errors.
std::vector<CsvQuestion> readCsv(std::string_view bytes, int forcedLevel,
                                 std::vector<CsvError>& errors);

// The rows that would take a level over the format's limit, given the questions the levels
// already hold (counts[1..4]): each is added to errors.
void checkLevelRoom(const std::vector<CsvQuestion>& rows,
                    const std::array<int, LevelCount + 1>& counts, std::vector<CsvError>& errors);
