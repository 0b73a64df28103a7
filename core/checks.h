#pragma once
// The checks a database goes through before its file is handed on: everything the maintainer or
// the game may trip on, in the file itself (a foreign or damaged file, a position table that does
// not match its blocks, bytes after the last level) and in its questions (a required text missing,
// the correct answer also among the wrong ones, a wrong answer twice, the same question twice,
// blanks at either end, a text longer than the entry dialog takes, a category the picker does not
// offer). Nothing here shows or writes anything: the findings are values, which the catalogue
// (catalogue/) puts in words.
#include "databasefile.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The first four are what the file's reader calls damage (questionfile::Damage), by the same
// names; the rest are about the questions.
enum class Check {
    NotDatabase,      // the file is empty or does not begin with the database header
    EndsEarly,        // the file ends inside the position table or a level block
    PositionTable,    // the table gives another place for a level than where its block begins
    BytesAfterEnd,    // bytes after the last level block
    MissingText,      // question, answer or one of the first three wrong answers empty
    AnswerAmongWrong, // the correct answer is also one of the wrong ones
    RepeatedWrong,    // a wrong answer given twice
    SameQuestion,     // the same question twice, in one level or across levels
    OuterBlanks,      // a text begins or ends with a blank
    TooLong,          // a text longer than the entry dialog accepts
    UnknownCategory,  // a category that is none of the picker's names
    ControlCharacter, // a text holds NUL or another control character (not a tab, not a line
                      // break) that the entry dialog cannot make
    SimilarQuestion,  // a question nearly the same as another (core/similar.h)
    LineBreak,        // a text in more than one line, which the entry dialog's boxes cannot hold
};
inline constexpr int CheckKinds = 14;

// A short name for machines ("isto-pitanje"), as reports for programs give it.
const char* checkName(Check check);

// What the words of a finding about the file itself need: the numbers it was found with.
struct FileFacts {
    long long size = 0;      // the file's bytes
    bool cut = false;        // the file ends inside a level's records (not before its count)
    long long announced = 0; // a level cut: the questions its count announced, those read, and
    long long read = 0;      // the bytes of the file that can be read
    long long readable = 0;
    long long given = 0;  // a position table that disagrees: where it says the level begins, and
    long long begins = 0; // where it does
    long long bytes = 0;  // the bytes after level IV
    // Not about the file: a question being entered that is similar to another, the other's text
    // (Windows-1250), which the warning quotes.
    std::string quoted;
};

// The facts, held by the few findings that have any: a large database may have a finding for
// every other question, which then takes no more room than its numbers.
class FindingFacts {
public:
    FindingFacts() = default;
    FindingFacts(const FileFacts& facts) : m_facts(std::make_unique<const FileFacts>(facts)) {}
    bool empty() const { return !m_facts; }
    // The facts; all zero when there are none.
    const FileFacts& get() const {
        static const FileFacts none;
        return m_facts ? *m_facts : none;
    }

private:
    std::unique_ptr<const FileFacts> m_facts;
};

struct Finding {
    Check check;
    int level = 0;  // 1..4; 0 when it is about the file as a whole
    int row = 0;    // 1-based place of the question in its level; 0 when about a level or the file
    int field = -1; // the text it is about, in field order; -1 when none
    // The same question twice: where it was first seen. A wrong answer twice: the field it repeats.
    int otherLevel = 0;
    int otherRow = 0;
    int otherField = -1;
    // What is wrong with the file. Empty for a question's finding, whose words the catalogue puts
    // together from the question only when it is reported.
    FindingFacts file = {};
};

// The findings of a database in report order, held as the parts they were found in (the file's,
// the questions', the similar pairs'), one after the other, so that none has to be moved to join
// the others.
class Findings {
public:
    Findings() = default;
    Findings(std::vector<Finding> part) { add(std::move(part)); }
    void add(std::vector<Finding> part) {
        m_size += part.size();
        if (!part.empty())
            m_parts.push_back(std::move(part));
    }
    void add(Findings other) {
        for (std::vector<Finding>& part : other.m_parts)
            add(std::move(part));
    }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const Finding& operator[](size_t i) const {
        for (const std::vector<Finding>& part : m_parts) {
            if (i < part.size())
                return part[i];
            i -= part.size();
        }
        return m_parts.back().back(); // out of range
    }

    class const_iterator {
    public:
        const_iterator(const std::vector<std::vector<Finding>>* parts, size_t part, size_t i)
            : m_parts(parts), m_part(part), m_i(i) {}
        const Finding& operator*() const { return (*m_parts)[m_part][m_i]; }
        const Finding* operator->() const { return &**this; }
        const_iterator& operator++() {
            if (++m_i == (*m_parts)[m_part].size()) {
                ++m_part;
                m_i = 0;
            }
            return *this;
        }
        bool operator==(const const_iterator& o) const {
            return m_part == o.m_part && m_i == o.m_i;
        }

    private:
        const std::vector<std::vector<Finding>>* m_parts;
        size_t m_part;
        size_t m_i;
    };
    const_iterator begin() const { return {&m_parts, 0, 0}; }
    const_iterator end() const { return {&m_parts, m_parts.size(), 0}; }

private:
    std::vector<std::vector<Finding>> m_parts; // none empty
    size_t m_size = 0;
};

// What is wrong with the file itself, as the file's last reading found it (file.reading(): the
// editor's open or readBytes): the findings the checker reports before those of the questions.
std::vector<Finding> fileFindings(const DatabaseFile& file);

// The checks of the questions, level by level and row by row. Every level is taken from the
// database first.
Findings checkQuestions(Database& db);

// The checks of one question on its own, every check but the same question twice, appended to
// out in the order of the checks, as found at the level and row given: what checkQuestions finds
// of that question.
void checkQuestion(const std::array<std::string_view, Question::FieldCount>& texts, int level,
                   int row, std::vector<Finding>& out);

// What a question about to be stored is warned of, by the same rules: first the same question
// already in the database, as any question of any level other than `self` (the record the
// question replaces, or none for a new one), one finding that names where it first stands
// (otherLevel, otherRow: level by level, row by row); then the correct answer among the wrong ones
// and a wrong answer given twice, as checkQuestion finds them; last, when similar is given and the
// same question stands nowhere, the first question similar to it (core/similar.h), named as the
// same one is, its text in file.get().quoted. Empty when there is nothing to warn of. Looks at
// every level of db: a level not read yet is read first.
class SimilarQuestions;
std::vector<Finding> entryWarnings(const Question& question, Database& db, const Question* self,
                                   SimilarQuestions* similar = nullptr);

// Both, in that order: the whole report on the file the database was read from.
Findings checkDatabase(DatabaseFile& file);

// Two texts are the same under sameTextKey, compared without building the keys.
bool sameText(std::string_view a, std::string_view b);

// The key under which two questions are the same: every letter as its capital, the Windows-1250
// letters included (unlike the list's filter, which folds only a-z), blanks at either end dropped
// and runs of blanks inside taken as one space.
std::string sameTextKey(std::string_view text);

// Level numbers as the program shows them: "I" .. "IV".
const char* levelName(int level);
