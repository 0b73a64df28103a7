#pragma once
// A table as the tool reads it, from a CSV file or from a workbook: rows of cells, each cell's text
// in UTF-8, each row knowing where it stands, so that a message names the place a writer finds in
// the spreadsheet as well as in the file. Readers hand the rows on one at a time (RowSink) rather
// than as one table, so that a large input is never in memory whole.
#include <functional>
#include <string>
#include <vector>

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
