#pragma once
// A table as the tool reads it, from a CSV file or from a workbook: rows of cells, each cell's text
// in UTF-8, each row knowing where it stands, so that a message names the place a writer finds in
// the spreadsheet as well as in the file. Readers hand the rows on one at a time (RowSink) rather
// than as one table, so that a large input is never in memory whole, and no cell is held whole
// either: a cell longer than any text may be is cut at CellBound bytes and its length noted.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// The most of a cell a reader holds, in UTF-8 bytes: a text of the file (255 bytes of
// Windows-1250, each at most three in UTF-8) is well within it, so a cell that reaches it is too
// long whatever it holds, and the rest of it is only counted.
inline constexpr size_t CellBound = 1024;
// The most cells a row may have: as many columns as a spreadsheet has.
inline constexpr size_t MaxCells = 16384;

// What a reader noticed about a cell that is not plain text as a writer typed it.
struct CellNote {
    enum class Kind {
        TooLong, // longer than CellBound: the cell holds its first bytes, length its length
        Number,  // a number (shown: the value as stored)
        Date,    // a date or a time (shown: the date as the sheet gives it)
        Boolean, // TRUE or FALSE
        Formula, // a formula with its value stored (shown: the formula)
        Error,   // a formula's error ("#NAME?"): no value to take
        NoValue, // a formula without a stored value: nothing to take
    };
    size_t column = 0;
    Kind kind = Kind::TooLong;
    size_t length = 0; // TooLong: the cell's whole length in bytes
    std::string shown; // what the cell holds where the text taken differs (UTF-8, bounded)
};

struct SheetRow {
    // Where the row begins in a CSV file, 1-based; 0 in a workbook, which has no lines.
    int line = 0;
    // The row's number as a spreadsheet shows it, 1-based, within its sheet (the header is row 1
    // when it is the first row). In a CSV it differs from the line once a cell has held a line
    // break.
    int row = 0;
    // The sheet's name in a workbook (UTF-8); empty for CSV.
    std::string sheet;
    // The cells from the first column (A) on, in UTF-8; an empty cell is an empty text.
    std::vector<std::string> cells;
    // The cells that are not plain text, by column; usually none.
    std::vector<CellNote> notes;
    // Cells past MaxCells were left out.
    bool tooWide = false;
};

// Takes one row; returns false to stop the reading.
using RowSink = std::function<bool(SheetRow&& row)>;

// Where something stands in the input, as a writer finds it.
struct Place {
    int line = 0;      // in a CSV file, the line where the row begins; 0 in a workbook
    int row = 0;       // the spreadsheet's row number
    std::string sheet; // the sheet's name in a workbook
    int column = -1;   // the cell's column from 0 (A), where the place is one cell
};

// Takes a place in the input that cannot be read as a row, and why.
using ProblemSink = std::function<void(const Place& place, std::string reason)>;
