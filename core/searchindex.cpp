// The find's folded texts of every level in buffers of about a thousand questions, kept in step
// with the commands, and the pass over them: a look for the text's first, second and last bytes
// sixteen places at a time, each place where all three stand compared in full.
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
// The questions of a piece: a command makes one again in a few tens of microseconds.
constexpr int QuestionsInAPiece = 1024;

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
    std::vector<Piece>().swap(l.pieces);
}

size_t SearchIndex::bytes() const {
    size_t n = 0;
    for (const Level& l : m_levels)
        for (const Piece& p : l.pieces)
            n += p.text.size() + p.starts.size() * sizeof(uint32_t);
    return n;
}

SearchIndex::Piece* SearchIndex::pieceAt(int level, int index, int& first) {
    std::vector<Piece>& pieces = m_levels[level].pieces;
    first = 0;
    for (size_t k = 0; k < pieces.size(); ++k) {
        if (index < first + pieces[k].count || k + 1 == pieces.size())
            return &pieces[k];
        first += pieces[k].count;
    }
    return nullptr;
}

void SearchIndex::questionInserted(int level, int index) {
    int first = 0;
    Piece* p = m_levels[level].made ? pieceAt(level, index, first) : nullptr;
    if (!p) {
        forget(level);
        return;
    }
    ++p->count;
    p->changed = true;
}

void SearchIndex::questionChanged(int level, int index) {
    int first = 0;
    if (Piece* p = m_levels[level].made ? pieceAt(level, index, first) : nullptr)
        p->changed = true;
    else
        forget(level);
}

void SearchIndex::questionAboutToBeRemoved(int level, int index) {
    int first = 0;
    Piece* p = m_levels[level].made ? pieceAt(level, index, first) : nullptr;
    if (!p || index >= first + p->count) {
        forget(level);
        return;
    }
    --p->count;
    p->changed = true;
}

void SearchIndex::levelAboutToBeReset(int level) {
    forget(level);
}

void SearchIndex::levelReset(int level) {
    forget(level);
}

void SearchIndex::makePieces(const QuestionList& list, int first, int count,
                             std::vector<Piece>& out) {
    for (int from = first; from < first + count; from += QuestionsInAPiece) {
        Piece& p = out.emplace_back();
        p.count = std::min(QuestionsInAPiece, first + count - from);
        size_t size = 0;
        for (int i = from; i < from + p.count; ++i)
            for (int f = 0; f < Question::FieldCount; ++f)
                size += list.at(i)->field(f).view().size() + 1;
        p.text.resize(size);
        p.starts.resize(static_cast<size_t>(p.count) + 1);
        char* out = p.text.data();
        for (int i = 0; i < p.count; ++i) {
            p.starts[static_cast<size_t>(i)] = static_cast<uint32_t>(out - p.text.data());
            const Question* q = list.at(from + i);
            for (int f = 0; f < Question::FieldCount; ++f) {
                for (const char c : q->field(f).view())
                    *out++ = static_cast<char>(searchFoldByte(static_cast<unsigned char>(c)));
                *out++ = '\0';
            }
        }
        p.starts[static_cast<size_t>(p.count)] = static_cast<uint32_t>(size);
    }
}

void SearchIndex::make(int level, const QuestionList& list) {
    Level& l = m_levels[level];
    if (!l.made) {
        l.pieces.clear();
        makePieces(list, 0, list.count(), l.pieces);
        l.made = true;
        return;
    }
    // Only the pieces a command has marked, each made again from the questions it now holds
    // (split when it has grown past two pieces' worth; gone when it holds none).
    std::vector<Piece> pieces;
    pieces.reserve(l.pieces.size());
    int first = 0;
    for (Piece& p : l.pieces) {
        const int count = p.count;
        if (p.changed)
            makePieces(list, first, count, pieces);
        else
            pieces.push_back(std::move(p));
        first += count;
    }
    l.pieces = std::move(pieces);
}

void SearchIndex::findIn(const Segment& s, std::string_view folded, size_t keep,
                         SearchResult& result) const {
    const Piece& p = *s.piece;
    const QuestionList& list = m_db.list(s.level);
    const char* h = p.text.data();
    size_t pos = 0;
    const size_t end = p.text.size();
    auto q = p.starts.begin();
    while (pos < end) {
        size_t at;
        if (folded.size() == 1) {
            const void* found = std::memchr(h + pos, folded[0], end - pos);
            at = found ? static_cast<size_t>(static_cast<const char*>(found) - h) : end;
        } else {
            at = pos + firstPlace(h + pos, end - pos, folded);
        }
        if (at >= end)
            break;
        // The question whose texts hold the place (the places found only grow), and which of its
        // texts.
        while (*(q + 1) <= at)
            ++q;
        const int index = s.first + static_cast<int>(q - p.starts.begin());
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
    // Read every level in scope here, on this thread; make the levels not made yet, two halves of
    // them at once when there is much to make, and the pieces a command has marked.
    std::vector<int> toMake;
    int questions = 0;
    for (int level = 1; level <= LevelCount; ++level) {
        if (scope.level != 0 && scope.level != level)
            continue;
        const QuestionList& list = m_db.list(level);
        Level& l = m_levels[level];
        int held = 0;
        for (const Piece& p : l.pieces)
            held += p.count;
        // A level handed over or emptied without a command is made anew too.
        if (l.made && held != list.count())
            forget(level);
        if (l.made) {
            make(level, list);
        } else {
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
    // would match across the buffers' separators: both are looked for question by question.
    if (scope.questionOnly || folded.find('\0') != std::string::npos)
        return findQuestions(m_db, text, scope, keep);
    SearchResult result;
    if (folded.empty())
        return result;
    prepare(scope);

    // The pieces in scope, in order, as two runs of about as many bytes each.
    std::vector<Segment> segments;
    size_t total = 0;
    for (int level = 1; level <= LevelCount; ++level) {
        if (scope.level != 0 && scope.level != level)
            continue;
        int first = 0;
        for (const Piece& p : m_levels[level].pieces) {
            segments.push_back({level, &p, first});
            first += p.count;
            total += p.text.size();
        }
    }
    const size_t half = total >= BytesWorthTwoThreads ? total / 2 : total;
    size_t cut = 0;
    for (size_t seen = 0; cut < segments.size() && seen < half; ++cut)
        seen += segments[cut].piece->text.size();
    SearchResult later;
    runBoth(
        cut < segments.size() && cut > 0,
        [&] {
            for (size_t k = cut; k < segments.size(); ++k)
                findIn(segments[k], folded, keep, later);
        },
        [&] {
            for (size_t k = 0; k < cut; ++k)
                findIn(segments[k], folded, keep, result);
        });
    result.count += later.count;
    const size_t room = keep - std::min(keep, result.matches.size());
    result.matches.insert(result.matches.end(), later.matches.begin(),
                          later.matches.begin() +
                              static_cast<std::ptrdiff_t>(std::min(room, later.matches.size())));
    return result;
}
