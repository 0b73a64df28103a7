// The find's rule over a database's questions: the folding, the match in one text, the pass over
// the levels in scope.
#include "search.h"

#include "limits.h"

#include "format/cp1250.h"
#include "format/parallel.h"

#include <algorithm>
#include <cstring>

namespace {

struct SearchBytes {
    unsigned char of[256];
    SearchBytes() {
        for (int c = 0; c < 256; ++c) {
            unsigned char u = cp1250Upper(static_cast<unsigned char>(c));
            switch (u) {
            case 0xC8: // Č
            case 0xC6: // Ć
                u = 'C';
                break;
            case 0x8A: // Š
                u = 'S';
                break;
            case 0x8E: // Ž
                u = 'Z';
                break;
            case 0xD0: // Đ
                u = 'D';
                break;
            default:
                break;
            }
            of[c] = u;
        }
    }
};
const SearchBytes searchBytes;

// Below this many questions in scope a second thread costs more than it saves.
constexpr int QuestionsWorthTwoThreads = 8192;

// A run of questions of one level: indexes [from, to).
struct Segment {
    int level, from, to;
};

// The questions of a run holding the text, in every field in scope, appended to result. Levels is
// anything with question(level, i), which has field(f).
template <class Levels>
void findIn(const Levels& levels, const Segment& s, const TextSearch& search, bool questionOnly,
            size_t keep, SearchResult& result) {
    const int fields = questionOnly ? 1 : Question::FieldCount;
    for (int i = s.from; i < s.to; ++i) {
        const auto q = levels.question(s.level, i);
        for (int f = 0; f < fields; ++f) {
            const size_t at = search.findIn(q.field(f));
            if (at == std::string_view::npos)
                continue;
            ++result.count;
            if (result.matches.size() < keep)
                result.matches.push_back(
                    {s.level, i, f, static_cast<int>(at), static_cast<int>(search.size())});
            break;
        }
    }
}

// The levels in scope as runs, split into two halves of about as many questions each (the second
// half empty when the whole is too short to be worth a thread); counts[l] is level l's count.
void halves(const int* counts, const SearchScope& scope, std::vector<Segment>& first,
            std::vector<Segment>& second) {
    long total = 0;
    for (int level = 1; level <= LevelCount; ++level)
        if (scope.level == 0 || scope.level == level)
            total += counts[level];
    const long half = total >= QuestionsWorthTwoThreads ? total / 2 : total;
    long seen = 0;
    for (int level = 1; level <= LevelCount; ++level) {
        if (scope.level != 0 && scope.level != level)
            continue;
        const int n = counts[level];
        const long room = std::max(0L, half - seen);
        const int cut = static_cast<int>(std::min<long>(n, room));
        if (cut > 0)
            first.push_back({level, 0, cut});
        if (cut < n)
            second.push_back({level, cut, n});
        seen += n;
    }
}

template <class Levels>
SearchResult findAll(const Levels& levels, const int* counts, std::string_view text,
                     SearchScope scope, size_t keep) {
    SearchResult result;
    const TextSearch search(text);
    if (search.empty())
        return result;
    std::vector<Segment> first, second;
    halves(counts, scope, first, second);
    SearchResult later;
    runBoth(
        !second.empty(),
        [&] {
            for (const Segment& s : second)
                findIn(levels, s, search, scope.questionOnly, keep, later);
        },
        [&] {
            for (const Segment& s : first)
                findIn(levels, s, search, scope.questionOnly, keep, result);
        });
    result.count += later.count;
    const size_t room = keep - std::min(keep, result.matches.size());
    result.matches.insert(result.matches.end(), later.matches.begin(),
                          later.matches.begin() +
                              static_cast<std::ptrdiff_t>(std::min(room, later.matches.size())));
    return result;
}

struct ListLevels {
    Database& db;
    struct Texts {
        const Question* q;
        std::string_view field(int f) const { return q->field(f).view(); }
    };
    Texts question(int level, int i) const { return {db.list(level).at(i)}; }
};

} // namespace

unsigned char searchFoldByte(unsigned char c) {
    return searchBytes.of[c];
}

std::string searchFolded(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(searchBytes.of[static_cast<unsigned char>(c)]);
    return out;
}

TextSearch::TextSearch(std::string_view text) : m_folded(searchFolded(text)) {
    std::memset(m_places, 0, sizeof m_places);
    const size_t m = std::min<size_t>(m_folded.size(), 64);
    for (size_t k = 0; k < m; ++k)
        for (int c = 0; c < 256; ++c)
            if (searchBytes.of[c] == static_cast<unsigned char>(m_folded[k]))
                m_places[c] |= uint64_t{1} << k;
}

// Up to 64 bytes, the bits of a word follow every place of the text at once (shift-and): a byte
// costs one look-up, a shift and a mask, none of them waiting for a byte compared before, so that a
// pass over a database's short texts goes at several bytes a nanosecond. A longer text is compared
// place by place.
size_t TextSearch::findIn(std::string_view haystack) const {
    const size_t m = m_folded.size();
    if (m == 0 || m > haystack.size())
        return std::string_view::npos;
    const auto* h = reinterpret_cast<const unsigned char*>(haystack.data());
    const size_t size = haystack.size();
    if (m <= 64) {
        const uint64_t hit = uint64_t{1} << (m - 1);
        uint64_t d = 0;
        for (size_t i = 0; i < size; ++i) {
            d = ((d << 1) | 1) & m_places[h[i]];
            if (d & hit)
                return i + 1 - m;
        }
        return std::string_view::npos;
    }
    const auto* n = reinterpret_cast<const unsigned char*>(m_folded.data());
    for (size_t i = 0; i + m <= size; ++i) {
        size_t k = 0;
        while (k < m && searchBytes.of[h[i + k]] == n[k])
            ++k;
        if (k == m)
            return i;
    }
    return std::string_view::npos;
}

SearchResult findQuestions(Database& db, std::string_view text, SearchScope scope, size_t keep) {
    int counts[LevelCount + 1] = {};
    for (int level = 1; level <= LevelCount; ++level)
        if (scope.level == 0 || scope.level == level)
            counts[level] = db.list(level).count(); // reads the level
    return findAll(ListLevels{db}, counts, text, scope, keep);
}
