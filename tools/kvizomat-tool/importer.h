#pragma once
// The rows of a spreadsheet, from a CSV file or a workbook, taken in as questions one row at a
// time: the first row of each sheet is the header that names the columns, every other row is
// checked as the entry dialog checks a question and against the room its level has left. What a
// row is refused for is kept only for the first rows refused (a file of a million bad rows is not
// a million messages), and the questions taken are the only thing that grows with the input, up
// to the room of the levels.
//
// After the rows, warnings: what the checker would flag in the questions taken (the same question
// already in the database or twice in the input, blanks at the ends, a category the picker does
// not offer, ...), which the entry dialog does not refuse and so neither does the import.
#include "sheet.h"

#include "core/command.h"
#include "core/limits.h"
#include "core/question.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class Database;
class QuestionList;

// "A", "B", ..., "Z", "AA", ...: a column as spreadsheets name it.
std::string columnLetters(int column);

// A reason a row is refused, or a warning about a row taken.
struct RowNote {
    Place place;
    std::string text; // Serbian, plain letters but for the texts it quotes
};

// A row that passed, ready to be added: its level, and where its nine texts in Windows-1250 stand
// among the importer's (Importer::texts): the length byte of the first, each text after its length
// byte as in the file.
struct ImportQuestion {
    int line = 0;
    int row = 0;
    int sheet = 0; // which of the input's sheets, in order (for its name: Importer::sheetName)
    int level = 0;
    const unsigned char* at = nullptr;
};

using ImportTexts = std::array<std::string_view, Question::FieldCount>;

class Importer {
public:
    // The refused rows whose reasons are listed, and the rows with warnings likewise.
    static constexpr size_t ListedRows = 100;

    // forcedLevel (1..4) puts every row into that level and makes the "nivo" column optional; 0
    // takes each row's level from that column. counts[1..4] are the questions each level holds.
    Importer(int forcedLevel, const LevelCounts& counts);
    ~Importer();
    Importer(const Importer&) = delete;
    Importer& operator=(const Importer&) = delete;

    // The next row of the input, the header of its sheet or a question.
    void take(SheetRow&& row);
    // A row the reader could not make out (a CSV whose quotes are not in their place).
    void refuse(const Place& place, std::string reason);
    // After the last row: an input without a header row is refused.
    void finish(int lastLine);

    const std::vector<ImportQuestion>& questions() const { return m_questions; }
    // The nine texts of a question taken, in Windows-1250; valid while the importer lives.
    ImportTexts texts(const ImportQuestion& q) const;
    // The questions taken for level, in the order of the input, as records of a list whose texts
    // are views of the importer's own blocks of text, which the list keeps alive: made without a
    // copy or an allocation per text, for a level that is empty to take whole. With last, the
    // questions taken are let go of first (questions() is empty after), and the blocks as each
    // is made into records, so that the rows and the records are not held at once; storedLevel
    // is then asked for each level still wanted, in turn.
    std::shared_ptr<QuestionList> storedLevel(int level, bool last = false);
    // Lets go of the questions taken, once they are in the database: the save needs the room. (A
    // list storedLevel made keeps the blocks its texts stand in.)
    void releaseQuestions();
    const std::string& sheetName(int sheet) const { return m_sheets[static_cast<size_t>(sheet)]; }
    size_t refusedRows() const { return m_refusedRows; }
    // The reasons of the first ListedRows refused rows, in the order of the input.
    const std::vector<RowNote>& listed() const { return m_listed; }

    // What the reading noticed of the input, though it took the rows: the columns and sheets left
    // out, the cells that were not texts, a literal "_xHHHH_"; the first ListedRows, and how many
    // more there are.
    const std::vector<RowNote>& inputNotes() const { return m_inputNotes; }
    size_t moreInputNotes() const { return m_moreInputNotes; }

    // The warnings about the questions taken, those of the first ListedRows rows that have any;
    // moreRows is set to how many rows with warnings are left out. Every level of db is read
    // first; none is changed.
    std::vector<RowNote> warnings(Database& db, size_t& moreRows);

private:
    void takeHeader(const SheetRow& row);
    // A warning about the input rather than a question: kept for the first ListedRows.
    void note(const Place& place, std::string text);
    void takeQuestion(const SheetRow& row);
    Place placeOf(const SheetRow& row, int column = -1) const;

    int m_forcedLevel;
    // The questions each level would hold with the rows taken so far.
    LevelCounts m_counts{};
    // Never moves: its room is reserved for as many rows as the levels can take, so that the
    // checks of the questions taken (below) can read them on another thread as they come.
    std::vector<ImportQuestion> m_questions;
    // The checks of each question on its own, and its key's hash, made on a second thread as the
    // rows are taken (importer.cpp).
    struct Checks;
    std::unique_ptr<Checks> m_checks;
    // The texts of the questions taken, one after the other, each after its length byte: as they
    // stand in the file, a few bytes a text rather than a string each. They go into blocks of
    // their level that never move (a question within one block), so that a list can view them
    // where they stand, the save can write a block's run of records straight from it, and no
    // block is copied as the input grows.
    struct TextBlock {
        std::shared_ptr<unsigned char[]> bytes;
        size_t used = 0;
        size_t questions = 0;
        int level = 0;
    };
    std::vector<TextBlock> m_blocks;
    std::array<int, LevelCount + 1> m_filling{-1, -1, -1, -1, -1}; // each level's block in use
    unsigned char* roomFor(int level, size_t bytes);
    // The texts of the row being read, their room kept from row to row.
    std::array<std::string, Question::FieldCount> m_row;
    std::vector<std::string> m_sheets;
    bool m_inSheet = false;         // a row of the current sheet has been seen
    bool m_headerOk = false;        // the current sheet's header named the columns we need
    size_t m_headerWidth = 0;       // how many cells the header has
    std::array<int, 10> m_column{}; // where each of the ten columns is, or -1
    size_t m_refusedRows = 0;
    std::vector<RowNote> m_listed;
    Place m_lastRefused;
    int m_headers = 0; // the sheets with the header row
    std::vector<RowNote> m_inputNotes;
    size_t m_moreInputNotes = 0;
};
