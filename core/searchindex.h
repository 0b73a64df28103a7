#pragma once
// The find's texts of every question made once and kept: each level's nine texts of every question,
// folded as the find folds them (search.h), side by side in buffers of a thousand questions or so,
// so that a find of all nine texts is one pass over a few tens of megabytes where a pass question
// by question walks millions of short texts one at a time. A level's buffers are made at the first
// find that looks in it; a command marks the buffer of the question it adds, changes or deletes,
// which the next find makes again alone. reset() forgets them all, which the owner calls whenever
// the database is closed or opened anew. The matches are those of findQuestions(db, ...), in the
// same order: each question once, at its first text and place.
#include "database.h"
#include "search.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class SearchIndex : public StoreListener {
public:
    explicit SearchIndex(Database& db);

    // As findQuestions(db, text, scope, keep). Reads every level in scope, and makes the buffer
    // of each level in scope that is not made yet or has changed since.
    SearchResult find(std::string_view text, SearchScope scope,
                      size_t keep = static_cast<size_t>(-1));
    // Reads every level in scope and makes the buffer of each that is not made yet or has changed
    // since (find does it first).
    void prepare(SearchScope scope);
    // Forget every level's buffer.
    void reset();
    // The bytes the buffers hold now (texts, their separators and the questions' places).
    size_t bytes() const;

    void questionInserted(int level, int index) override;
    void questionChanged(int level, int index) override;
    void questionAboutToBeRemoved(int level, int index) override;
    void levelAboutToBeReset(int level) override;
    void levelReset(int level) override;

private:
    // A run of a level's questions, next to one another.
    struct Piece {
        int count = 0;
        bool changed = false;
        // Every question's nine folded texts, each followed by a 0 byte.
        std::string text;
        // Where each question's texts begin in text, and one more: text's size.
        std::vector<uint32_t> starts;
    };
    struct Level {
        bool made = false;
        std::vector<Piece> pieces;
    };
    struct Segment {
        int level;
        const Piece* piece;
        int first; // the piece's first question's index in the level
    };
    void forget(int level);
    // The piece of level holding the question at index (or, for index the level's count, the
    // last), or null when there is none; first is its first question's index.
    Piece* pieceAt(int level, int index, int& first);
    void make(int level, const QuestionList& list);
    // The pieces made anew from list's questions [first, first + count).
    static void makePieces(const QuestionList& list, int first, int count, std::vector<Piece>& out);
    void findIn(const Segment& s, std::string_view folded, size_t keep, SearchResult& result) const;

    Database& m_db;
    Level m_levels[LevelCount + 1];
};
