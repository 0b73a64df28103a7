#pragma once
// The questions as a spreadsheet's own workbook (.xlsx or .ods) rather than CSV: a spreadsheet
// opens a workbook without guessing what its cells hold, so "1/2", "007", "=1+1", "1e5" and "+381"
// stay the texts they are, where the same CSV would come back as a date, a number or a formula.
//
// Written: one sheet with the CSV's header row and columns (csvio.h), every cell a text cell, the
// header bold and frozen, the columns as wide as their texts. The whole database goes on one sheet,
// as in the CSV, so that a writer can sort and filter across levels and move a question to another
// level by changing its digit, and the import reads one table with one header.
//
// Read: every row of every sheet, whatever a spreadsheet saved (shared and inline strings, numbers,
// repeated and covered cells, rich text), handed on one row at a time as SheetRow (sheet.h).
//
// The container is QuaZip's. The XML is read by a scanner of its bytes (xmlstream.h) straight
// from the compressed entry, inflated on a thread of its own, so a sheet is never in memory whole,
// and every run of text is held to a few kilobytes, so no cell is either, however far its entry
// inflates: a cell is held to CellBound bytes and its whole length noted (sheet.h). A cell
// that is not a text (a number, a date, a boolean, a formula, an error) is noted for what it holds.
// The package's small parts are written with QXmlStreamWriter; the sheet's rows, a few hundred
// thousand of them, are written as bytes from a table of each byte's escaped UTF-8 form, on two
// threads as the CSV's are: through QXmlStreamWriter, by way of a QString for every text, the rows
// alone took longer than the whole export does this way. The same two threads compress the sheet, a
// piece each, with ISA-L's deflate (see writeSheet).
#include "sheet.h"

#include "core/checks.h"

#include <QIODevice>
#include <QString>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

enum class WorkbookKind { Xlsx, Ods };

// By the file's ending (.xlsx or .ods, any case); nothing for any other name.
std::optional<WorkbookKind> workbookKindForName(const QString& path);

// By the content: a ZIP holding an Office Open XML workbook ([Content_Types].xml and
// xl/workbook.xml) or an OpenDocument spreadsheet (its "mimetype" entry). Anything else, a damaged
// ZIP included, is nothing. The device must allow seeking; its position is left where it was.
std::optional<WorkbookKind> workbookKind(QIODevice& in);

// Writes the questions of every level (level 0) or of one level (1..4), in store order, as a
// workbook to out, an open device that allows seeking (a file, or a buffer). False when the device
// fails, with error "radna sveska se ne moze upisati" (the caller adds why: it knows the file).
bool writeWorkbook(WorkbookKind kind, Database& db, int level, QIODevice& out, std::string& error);

// A text of the questions that an .ods cannot give back as it is: one with a tab or a control
// character, which OpenDocument has no way to hold in a cell and the workbook writes as "_x0009_"
// (this program reads it back; a spreadsheet shows it, and keeps it so when it saves again).
struct UnkeptText {
    int level = 0;
    int row = 0; // in its level, from 1
    int field = 0;
};
// The first `listed` such texts of the levels written (level 0: all), and how many there are.
std::vector<UnkeptText> odsUnkeptTexts(Database& db, int level, size_t listed, size_t& total);

// Reads every row that holds anything, of every sheet, in order, and hands each to sink (cells
// from column A on in UTF-8, row the sheet's row number, sheet its name, line 0); empty rows and
// the empty cells at a row's end are left out. Stops when sink returns false (and returns true).
// False, with the reason in error, when the workbook cannot be read. in must allow seeking.
// read, when given, is kept at in's position as the reading goes, by the thread that reads in (a
// sheet's entry is inflated on a thread of its own), for a progress shown from another thread,
// which must not ask in itself.
bool readWorkbook(QIODevice& in, const RowSink& sink, std::string& error,
                  std::atomic<qint64>* read = nullptr);
