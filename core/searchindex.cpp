// The find's folded texts of every level in one buffer each, kept in step with the commands, and
// the pass over them: a look for the text's first and last byte sixteen places at a time, each
// place where both stand compared in full.
#include "searchindex.h"

#include "limits.h"

#include "format/parallel.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Below this many bytes in scope a second thread costs more than it saves.
constexpr size_t BytesWorthTwoThreads = size_t{1} << 20;
// Below this many questions in every level a second thread for the making costs more than it saves.
constexpr int QuestionsWorthTwoThreads = 8192;

// Where needle (folded, 2 bytes or more, no 0 byte) first stands in [h, h + n), or n.
size_t firstPlace(const char* h, size_t n, std::string_view needle) {
    const size_t m = needle.size();
    if (m > n)
        return n;
    size_t i = 0;
#if defined(__SSE2__)
    // Each of sixteen places where the text's first, second and last bytes stand, in one compare
    // each; only those places are compared in full, and a text of three bytes is compared so.
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i second = _mm_set1_epi8(needle[1]);
    const __m128i last = _mm_set1_epi8(needle[m - 1]);
    for (; i + 16 + m - 1 <= n; i += 16) {
        const auto* p = h + i;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + m - 1));
        unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, second)),
                          _mm_cmpeq_epi8(c, last))));
        if (bits != 0 && m <= 3)
            return i + static_cast<size_t>(__builtin_ctz(bits));
        while (bits != 0) {
            const unsigned k = static_cast<unsigned>(__builtin_ctz(bits));
            if (std::memcmp(p + k + 2, needle.data() + 2, m - 3) == 0)
                return i + k;
            bits &= bits - 1;
        }
    }
#endif
    const void* at = memmem(h + i, n - i, needle.data(), m);
    return at ? static_cast<size_t>(static_cast<const char*>(at) - h) : n;
}

} // namespace

SearchIndex::SearchIndex(Database& db) : m_db(db) {}

void SearchIndex::reset() {
    for (int level = 1; level <= LevelCount; ++level)
        forget(level);
}

// Frees the buffers too (an assignment of empty ones would keep their room).
void SearchIndex::forget(int level) {
    Level& l = m_levels[level];
    l.made = false;
    std::string().swap(l.text);
    std::vector<uint32_t>().swap(l.starts);
}

size_t SearchIndex::bytes() const {
    size_t n = 0;
    for (const Level& l : m_levels)
        n += l.text.size() + l.starts.size() * sizeof(uint32_t);
    return n;
}

void SearchIndex::questionInserted(int level, int) {
    forget(level);
}

void SearchIndex::questionChanged(int level, int) {
    forget(level);
}

void SearchIndex::questionAboutToBeRemoved(int level, int) {
    forget(level);
}

void SearchIndex::levelAboutToBeReset(int level) {
    forget(level);
}

void SearchIndex::levelReset(int level) {
    forget(level);
}

void SearchIndex::make(int level, const QuestionList& list) {
    Level& l = m_levels[level];
    const int n = list.count();
    size_t size = 0;
    for (int i = 0; i < n; ++i)
        for (int f = 0; f < Question::FieldCount; ++f)
            size += list.at(i)->field(f).view().size() + 1;
    l.text.resize(size);
    l.starts.resize(static_cast<size_t>(n) + 1);
    char* out = l.text.data();
    for (int i = 0; i < n; ++i) {
        l.starts[static_cast<size_t>(i)] = static_cast<uint32_t>(out - l.text.data());
        for (int f = 0; f < Question::FieldCount; ++f) {
            for (const char c : list.at(i)->field(f).view())
                *out++ = static_cast<char>(searchFoldByte(static_cast<unsigned char>(c)));
            *out++ = '\0';
        }
    }
    l.starts[static_cast<size_t>(n)] = static_cast<uint32_t>(size);
    l.made = true;
}

void SearchIndex::findIn(const Segment& s, std::string_view folded, size_t keep,
                         SearchResult& result) const {
    const Level& l = m_levels[s.level];
    const QuestionList& list = m_db.list(s.level);
    const char* h = l.text.data();
    size_t pos = l.starts[static_cast<size_t>(s.from)];
    const size_t end = l.starts[static_cast<size_t>(s.to)];
    auto q = l.starts.begin() + s.from;
    while (pos < end) {
        size_t at;
        if (folded.size() == 1) {
            const void* p = std::memchr(h + pos, folded[0], end - pos);
            at = p ? static_cast<size_t>(static_cast<const char*>(p) - h) : end;
        } else {
            at = pos + firstPlace(h + pos, end - pos, folded);
        }
        if (at >= end)
            break;
        // The question whose texts hold the place (the places found only grow), and which of its
        // texts.
        while (*(q + 1) <= at)
            ++q;
        const int index = static_cast<int>(q - l.starts.begin());
        ++result.count;
        if (result.matches.size() < keep) {
            const Question* record = list.at(index);
            size_t from = *q;
            int field = 0;
            for (; field < Question::FieldCount - 1; ++field) {
                const size_t next = from + record->field(field).view().size() + 1;
                if (at < next)
                    break;
                from = next;
            }
            result.matches.push_back({s.level, index, field, static_cast<int>(at - from),
                                      static_cast<int>(folded.size())});
        }
        pos = *(q + 1);
    }
}

void SearchIndex::prepare(SearchScope scope) {
    // Read every level in scope here, on this thread, then make the buffers wanted: two halves of
    // the levels at once when there is much to make.
    std::vector<int> toMake;
    int questions = 0;
    for (int level = 1; level <= LevelCount; ++level)
        if ((scope.level == 0 || scope.level == level)) {
            const QuestionList& list = m_db.list(level);
            // A level handed over or emptied without a command is made anew too.
            if (!m_levels[level].made ||
                m_levels[level].starts.size() != static_cast<size_t>(list.count()) + 1) {
                toMake.push_back(level);
                questions += list.count();
            }
        }
    const size_t split = toMake.size() / 2;
    runBoth(
        toMake.size() > 1 && questions >= QuestionsWorthTwoThreads,
        [&] {
            for (size_t k = split; k < toMake.size(); ++k)
                make(toMake[k], m_db.list(toMake[k]));
        },
        [&] {
            for (size_t k = 0; k < split; ++k)
                make(toMake[k], m_db.list(toMake[k]));
        });
}

SearchResult SearchIndex::find(std::string_view text, SearchScope scope, size_t keep) {
    const std::string folded = searchFolded(text);
    // The question's text alone is a pass over a ninth of the texts, and a text holding a 0 byte
    // would match across the buffer's separators: both are looked for question by question.
    if (scope.questionOnly || folded.find('\0') != std::string::npos)
        return findQuestions(m_db, text, scope, keep);
    SearchResult result;
    if (folded.empty())
        return result;
    const auto inScope = [&](int level) { return scope.level == 0 || scope.level == level; };

    prepare(scope);

    // The levels in scope as two runs of questions of about as many bytes each.
    size_t total = 0;
    for (int level = 1; level <= LevelCount; ++level)
        if (inScope(level))
            total += m_levels[level].text.size();
    const size_t half = total >= BytesWorthTwoThreads ? total / 2 : total;
    std::vector<Segment> firstHalf, secondHalf;
    size_t seen = 0;
    for (int level = 1; level <= LevelCount; ++level) {
        if (!inScope(level))
            continue;
        const Level& l = m_levels[level];
        const int n = static_cast<int>(l.starts.size()) - 1;
        const size_t room = half > seen ? half - seen : 0;
        const int cut = static_cast<int>(
            std::lower_bound(l.starts.begin(), l.starts.end() - 1,
                             static_cast<uint32_t>(std::min(room, l.text.size()))) -
            l.starts.begin());
        if (cut > 0)
            firstHalf.push_back({level, 0, cut});
        if (cut < n)
            secondHalf.push_back({level, cut, n});
        seen += l.text.size();
    }
    SearchResult later;
    runBoth(
        !secondHalf.empty() && !firstHalf.empty(),
        [&] {
            for (const Segment& s : secondHalf)
                findIn(s, folded, keep, later);
        },
        [&] {
            for (const Segment& s : firstHalf)
                findIn(s, folded, keep, result);
        });
    result.count += later.count;
    const size_t room = keep - std::min(keep, result.matches.size());
    result.matches.insert(result.matches.end(), later.matches.begin(),
                          later.matches.begin() +
                              static_cast<std::ptrdiff_t>(std::min(room, later.matches.size())));
    return result;
}
