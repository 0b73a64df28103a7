#pragma once
// The checker's rule of two questions nearly the same: after folding (capitals, and the marks of
// č ć š ž đ dropped, as the find folds), the same words, in any order, or the same but for one or
// two words added, left out or misspelled (a letter more, less, another, or two side by side
// swapped; two such in a word of eight letters or more, none in a word under four). A word is a
// run of letters and digits; a number, and a sign of arithmetic beside one, is a word that must
// stand in both: "Koliko je 2+2?" and "Koliko je 3+3?" are different questions. At least three
// words stand in both, and a word replaced by an unlike one makes another question ("... glavni
// grad Francuske?" against "... glavni grad Nemacke?"). Two questions the same under the checker's
// same-question key are the same question, not similar ones.
//
// Here too are the two passes that use the rule: every similar pair of a database file, for
// `kvizomat-tool proveri`, and the window's look-up of a question similar to the one being
// entered, kept in step with the database's changes.
#include "checks.h"
#include "database.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A question's words as the rule compares them: distinct, in order of their hashes.
struct QuestionWords {
    struct Word {
        uint64_t hash;
        uint16_t at;    // in folded
        uint8_t length; // bytes
        bool number;    // holds a digit, or is a sign of arithmetic beside one
    };
    std::string folded;
    std::vector<Word> words;
    // One bit of 64 for each word (by its hash): a question similar to this one lacks at most two
    // of its words, so at most two of its bits, and the same the other way round. A cheap test
    // that sets most pairs aside before their words are compared.
    uint64_t bits = 0;
    std::string_view text(const Word& w) const {
        return std::string_view(folded).substr(w.at, w.length);
    }
};

QuestionWords questionWords(std::string_view text);

// The bits alone show that two questions cannot be similar.
inline bool cannotBeSimilar(uint64_t a, uint64_t b) {
    // More than two bits: a word with two of its lowest bits taken away still has one.
    const auto moreThanTwo = [](uint64_t x) {
        x &= x - 1;
        x &= x - 1;
        return x != 0;
    };
    return moreThanTwo(a & ~b) || moreThanTwo(b & ~a);
}

// The rule on two questions' words (true for the same words in another order, and for equal
// texts: the caller tells the same question apart, with sameText).
bool similarWords(const QuestionWords& a, const QuestionWords& b);

// The rule on two question texts: similar, and not the same question.
bool similarQuestions(std::string_view a, std::string_view b);

// Every pair of similar texts among texts (by the rule, and not the same), by place: (a, b) with
// a < b, in order.
std::vector<std::pair<uint32_t, uint32_t>>
similarPairsOf(const std::vector<std::string_view>& texts);

// Every pair of similar questions of a database, one finding
// (Check::SimilarQuestion) for each, at the later question, naming the earlier (otherLevel,
// otherRow); level by level and row by row.
std::vector<Finding> similarPairs(Database& db);

// The whole report on a file read (readBytes) with the similar pairs: checkDatabase's findings,
// then similarPairs' as a list of their own after every other. The pairs are found on threads of
// their own while the questions are checked: every level is taken first, so that the two passes
// only read the database, and the report is the same as the two run one after the other. beside,
// when given, is other work that only reads the database (the tool's spelling collects its words):
// it runs on a thread of its own beside the two, and has ended when this returns.
Findings checkDatabaseAndSimilarPairs(DatabaseFile& file, const std::function<void()>& beside = {});

// The words of every question of the database, found by word, kept in step with every command the
// database applies: a look-up of one question against a full database takes a few microseconds
// where a pass over every question's text takes two milliseconds. Made at the first look-up (every
// level read), and again after reset(), which the owner calls whenever the database is closed or
// opened anew.
class SimilarQuestions : public StoreListener {
public:
    explicit SimilarQuestions(Database& db);
    ~SimilarQuestions() override;
    // Forget every record: the next look-up makes the words anew.
    void reset();

    // The first question (level by level, row by row) similar to the question's text but not the
    // same, other than self: its level (1..4) and row (from 1). Reads every level.
    std::optional<std::pair<int, int>> similarTo(std::string_view question, const Question* self);

    void questionInserted(int level, int index) override;
    void questionChanged(int level, int index) override;
    void questionAboutToBeRemoved(int level, int index) override;
    void levelAboutToBeReset(int level) override;
    void levelReset(int level) override;

private:
    void build();
    void add(const Question* record);
    void drop(const Question* record);

    Database& m_db;
    bool m_built = false;
    // A record's words; a record dropped leaves its id empty (null record).
    struct Entry {
        const Question* record = nullptr;
        QuestionWords words;
    };
    std::vector<Entry> m_entries;
    std::unordered_map<const Question*, uint32_t> m_idOf;
    // The ids of the entries holding each word (an entry dropped stays listed until the next make).
    std::unordered_map<uint64_t, std::vector<uint32_t>> m_withWord;
    size_t m_dropped = 0;
    // The entries one look-up has compared already: m_seen[id] == m_look.
    std::vector<uint32_t> m_seen;
    // Each entry's bits (QuestionWords::bits), side by side, so that a look-up tests thousands of
    // them for the cost of reading a few pages.
    std::vector<uint64_t> m_bits;
    uint32_t m_look = 0;
};
