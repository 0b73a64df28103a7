#pragma once
// `proveri --pravopis`: every text of every question checked by the rules the entry dialog
// follows (core/spelling.h), against the same dictionary and the user's word list beside the
// database. Each distinct word of the database is asked once, however often it is used, and the
// suggestions (the marks first) are made once for each unknown word. The dictionary, which takes
// a quarter of a second to open, is opened on a second thread while the database is read and
// checked and its words are collected.
#include "core/spelling.h"

#include <QJsonArray>
#include <QString>

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class SecondThread;
class Database;

// An unknown word where it stands: level 1..4, question from 1, field 0..7 (the category is
// picked from a list, not typed, and is not checked), and its suggestions.
struct SpellingFinding {
    int level = 0;
    int row = 0;
    int field = 0;
    std::string word; // Windows-1250
    QStringList suggestions;
};

// The suggestions proveri names for a word.
inline constexpr int ToolSuggestions = 3;
// Suggestions take about a millisecond a word. A database with more distinct unknown words than
// this is not written in the dictionary's language (or not in words at all): its words are named
// without suggestions, so that the check still ends in seconds.
inline constexpr size_t MostWordsWithSuggestions = 2000;

// The distinct words that are checked in every typed text of db, as views of its texts. It only
// reads the database (every level taken), so it may run beside other passes that only read it.
using DatabaseWords = std::unordered_set<std::string_view>;
DatabaseWords collectWords(Database& db);

// The unknown words of every question of db, by level, question, field and place in the text.
std::vector<SpellingFinding> checkSpelling(Database& db, const SpellChecker& checker,
                                           int suggestions = ToolSuggestions);
// The same, the checker asked for (and waited for: it may still be opening) once the words have
// been collected; none or one without a dictionary checks nothing.
std::vector<SpellingFinding> checkSpelling(Database& db,
                                           const std::function<const SpellChecker*()>& ready,
                                           int suggestions = ToolSuggestions);
// The same on the words collected already (collectWords of db).
std::vector<SpellingFinding> checkSpelling(Database& db, const DatabaseWords& words,
                                           const std::function<const SpellChecker*()>& ready,
                                           int suggestions = ToolSuggestions);

// The spelling part of one proveri: opened when made (on a second thread), checked once the
// database has been read.
class SpellingPass {
public:
    // Nothing is opened when `wanted` is false. The word list is the one beside databasePath
    // (none for standard input).
    SpellingPass(bool wanted, const QString& databasePath);
    ~SpellingPass();

    bool wanted() const { return m_wanted; }
    // Collects the words of db (every level taken), and nothing else: it may run beside the
    // checks of db, on a thread of its own, while the dictionary is still opening.
    void collect(Database& db);
    // Waits for the dictionary, then checks db (with the words collect() found, when it has
    // run). False when no dictionary could be opened (the error stream is told once).
    bool check(Database& db, std::ostream& err);
    const std::vector<SpellingFinding>& findings() const { return m_findings; }

    // One line a finding: "nivo I, pitanje 12, pitanje: nepoznata rec ...".
    void writeText(std::ostream& out) const;
    QJsonArray json() const;

private:
    bool m_wanted;
    QString m_wordList;
    std::unique_ptr<SpellChecker> m_checker;
    std::unique_ptr<SecondThread> m_opening;
    std::optional<DatabaseWords> m_words;
    std::vector<SpellingFinding> m_findings;
};
