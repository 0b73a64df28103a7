#pragma once
// The find's rule: a text found anywhere in a question's texts, case ignored and the marks of
// č ć š ž đ dropped, so that "cevap" finds "Šta je ćevap?" and "dak" finds "đak". A letter
// is folded to its capital as the checker folds for the same question twice (cp1250Upper), then
// Č and Ć to C, Š to S, Ž to Z and Đ to D: one byte for one byte, so that a match found in the
// folded text stands at the same place in the text itself. Every other byte matches only itself.
//
// The window's find panel and `kvizomat-tool trazi` both ask here; each question is one match, at
// the first text (in field order) and the first place in it where the text is found.
#include "checks.h"
#include "database.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A byte as the find compares it.
unsigned char searchFoldByte(unsigned char c);
// The text with every byte folded so.
std::string searchFolded(std::string_view text);

// Where to look: every level or one (1..4), all nine texts or the question only.
struct SearchScope {
    int level = 0; // 0: every level
    bool questionOnly = false;
};

// One question found: its level (1..4) and index in the level (from 0), the text it was found in
// (field order) and where in it (bytes from the beginning, and how many).
struct SearchMatch {
    int level = 0;
    int index = 0;
    int field = 0;
    int at = 0;
    int length = 0;
    bool operator==(const SearchMatch&) const = default;
};

// The questions found, level by level and in store order; matches holds at most the number asked
// for (the first ones), count all of them.
struct SearchResult {
    std::vector<SearchMatch> matches;
    int count = 0;
};

// A text to look for, folded once.
class TextSearch {
public:
    explicit TextSearch(std::string_view text);
    bool empty() const { return m_folded.empty(); }
    size_t size() const { return m_folded.size(); }
    // Where the text first stands in haystack, or npos. An empty text is found nowhere.
    size_t findIn(std::string_view haystack) const;

private:
    std::string m_folded;
    // For a text of up to 64 bytes, the places of the text that each byte, as it stands in the
    // text looked through, matches: bit k for place k.
    uint64_t m_places[256];
};

// Every question of the levels in scope that holds the text; at most `keep` of them listed.
// Reads every level in scope that is not read yet. A long pass goes on two threads, each over a
// half of the questions in scope; the result is the same as on one.
SearchResult findQuestions(Database& db, std::string_view text, SearchScope scope,
                           size_t keep = static_cast<size_t>(-1));
