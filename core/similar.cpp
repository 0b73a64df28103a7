// The rule of two questions nearly the same, and its two passes: every pair of a database file,
// and the look-up of one question in the window's database.
#include "similar.h"

#include "limits.h"
#include "search.h"

#include "format/cp1250.h"

#include <QChar>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// What each byte is to the words: part of a word (a letter or a digit of the code page), a digit,
// or a sign of arithmetic, which is a word of its own beside a digit.
struct WordBytes {
    bool inWord[256];
    bool digit[256];
    bool sign[256];
    WordBytes() {
        for (int c = 0; c < 256; ++c) {
            const QChar ch = cp1250ToChar(static_cast<unsigned char>(c));
            inWord[c] = ch.isLetterOrNumber();
            digit[c] = c >= '0' && c <= '9';
            sign[c] = std::strchr("+-*/=%^", c) != nullptr && c != 0;
        }
        sign[0xD7] = sign[0xF7] = true; // × ÷
    }
};
const WordBytes wordBytes;

uint64_t mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}

uint64_t hashOf(std::string_view word) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (const char c : word)
        h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    return mix(h);
}

// The optimal string alignment distance of two words, when it is at most most; most + 1 otherwise.
int distance(std::string_view a, std::string_view b, int most) {
    const int n = static_cast<int>(a.size()), m = static_cast<int>(b.size());
    if (std::abs(n - m) > most)
        return most + 1;
    std::array<std::array<int, 257>, 3> rows{};
    for (int j = 0; j <= m; ++j)
        rows[0][static_cast<size_t>(j)] = j;
    for (int i = 1; i <= n; ++i) {
        auto& cur = rows[static_cast<size_t>(i % 3)];
        const auto& prev = rows[static_cast<size_t>((i + 2) % 3)];
        const auto& prev2 = rows[static_cast<size_t>((i + 1) % 3)];
        cur[0] = i;
        int best = cur[0];
        for (int j = 1; j <= m; ++j) {
            const size_t J = static_cast<size_t>(j);
            const int cost = a[static_cast<size_t>(i - 1)] == b[J - 1] ? 0 : 1;
            int d = std::min({prev[J] + 1, cur[J - 1] + 1, prev[J - 1] + cost});
            if (i > 1 && j > 1 && a[static_cast<size_t>(i - 1)] == b[J - 2] &&
                a[static_cast<size_t>(i - 2)] == b[J - 1])
                d = std::min(d, prev2[J - 2] + 1);
            cur[J] = d;
            best = std::min(best, d);
        }
        if (best > most)
            return most + 1;
    }
    return rows[static_cast<size_t>(n % 3)][static_cast<size_t>(m)];
}

// One word a misspelling of the other: none under four letters, one slip under eight, two from
// eight on. Numbers never (they are never told apart here: a number is a word of its own).
bool misspelled(std::string_view a, std::string_view b) {
    const size_t shorter = std::min(a.size(), b.size());
    if (shorter < 4)
        return false;
    const int most = shorter >= 8 ? 2 : 1;
    return distance(a, b, most) <= most;
}

} // namespace

QuestionWords questionWords(std::string_view text) {
    QuestionWords out;
    out.folded = searchFolded(text);
    const auto* t = reinterpret_cast<const unsigned char*>(out.folded.data());
    const size_t n = out.folded.size();
    int numbers = 0; // numbers and signs count each time they stand
    for (size_t i = 0; i < n;) {
        const unsigned char c = t[i];
        size_t e = i + 1;
        bool number = false;
        if (wordBytes.inWord[c]) {
            while (e < n && wordBytes.inWord[t[e]])
                ++e;
            for (size_t k = i; k < e && !number; ++k)
                number = wordBytes.digit[t[k]];
        } else if (wordBytes.sign[c] && ((i > 0 && wordBytes.digit[t[i - 1]]) ||
                                         (i + 1 < n && wordBytes.digit[t[i + 1]]))) {
            number = true;
        } else {
            i = e;
            continue;
        }
        const std::string_view word(out.folded.data() + i, e - i);
        uint64_t hash = hashOf(word);
        if (number)
            hash = mix(hash + static_cast<uint64_t>(++numbers) * 0x9e3779b97f4a7c15ull);
        out.words.push_back({hash, static_cast<uint16_t>(i), static_cast<uint8_t>(e - i), number});
        i = e;
    }
    std::sort(
        out.words.begin(), out.words.end(),
        [](const QuestionWords::Word& a, const QuestionWords::Word& b) { return a.hash < b.hash; });
    out.words.erase(std::unique(out.words.begin(), out.words.end(),
                                [](const QuestionWords::Word& a, const QuestionWords::Word& b) {
                                    return a.hash == b.hash;
                                }),
                    out.words.end());
    for (const QuestionWords::Word& w : out.words)
        out.bits |= uint64_t{1} << (w.hash >> 58);
    return out;
}

bool similarWords(const QuestionWords& a, const QuestionWords& b) {
    const size_t na = a.words.size(), nb = b.words.size();
    if (na < 3 || nb < 3 || na > nb + 2 || nb > na + 2)
        return false;
    // The words of each that the other lacks: more than two, and it is another question.
    const QuestionWords::Word* onlyA[2];
    const QuestionWords::Word* onlyB[2];
    size_t ka = 0, kb = 0, common = 0, i = 0, j = 0;
    while (i < na || j < nb) {
        if (i < na && j < nb && a.words[i].hash == b.words[j].hash) {
            ++common;
            ++i;
            ++j;
        } else if (j == nb || (i < na && a.words[i].hash < b.words[j].hash)) {
            if (ka == 2 || a.words[i].number)
                return false;
            onlyA[ka++] = &a.words[i++];
        } else {
            if (kb == 2 || b.words[j].number)
                return false;
            onlyB[kb++] = &b.words[j++];
        }
    }
    if (common < 3)
        return false;
    if (ka == 0 || kb == 0)
        return true; // the same words, or one or two added
    const auto m = [&](size_t x, size_t y) {
        return misspelled(a.text(*onlyA[x]), b.text(*onlyB[y]));
    };
    if (ka == 1 && kb == 1)
        return m(0, 0);
    if (ka == 2 && kb == 1)
        return m(0, 0) || m(1, 0); // one misspelled, one left out
    if (ka == 1 && kb == 2)
        return m(0, 0) || m(0, 1);
    return (m(0, 0) && m(1, 1)) || (m(0, 1) && m(1, 0)); // two misspelled
}

bool similarQuestions(std::string_view a, std::string_view b) {
    return !sameText(a, b) && similarWords(questionWords(a), questionWords(b));
}

// --- Every pair of a database file ---

std::vector<Finding> similarPairs(const LoadedDatabase& db) {
    // Every question gets a place, level after level.
    struct Place {
        int level, row;
    };
    std::vector<Place> places;
    std::vector<QuestionWords> words;
    for (int level = 1; level <= LevelCount; ++level)
        for (int i = 0; i < db.count(level); ++i) {
            places.push_back({level, i + 1});
            words.push_back(questionWords(db.question(level, i).field(0)));
        }
    const auto text = [&](uint32_t id) {
        return db.question(places[id].level, places[id].row - 1).field(0);
    };

    // Where each word stands: its occurrences sorted by word, so that a word's questions are side
    // by side.
    struct Occurrence {
        uint64_t hash;
        uint32_t id;
        uint32_t k; // the word's place among its question's
    };
    std::vector<Occurrence> all;
    std::vector<uint32_t> firstOf(words.size() + 1, 0);
    for (uint32_t id = 0; id < words.size(); ++id) {
        firstOf[id + 1] = firstOf[id] + static_cast<uint32_t>(words[id].words.size());
        if (words[id].words.size() < 3)
            continue;
        for (uint32_t k = 0; k < words[id].words.size(); ++k)
            all.push_back({words[id].words[k].hash, id, k});
    }
    std::sort(all.begin(), all.end(), [](const Occurrence& x, const Occurrence& y) {
        return x.hash != y.hash ? x.hash < y.hash : x.id < y.id;
    });
    // For each word of each question, the run of its occurrences: [begin, end) in all.
    std::vector<std::pair<uint32_t, uint32_t>> runOf(firstOf.back(), {0, 0});
    for (size_t b = 0; b < all.size();) {
        size_t e = b + 1;
        while (e < all.size() && all[e].hash == all[b].hash)
            ++e;
        for (size_t x = b; x < e; ++x)
            runOf[firstOf[all[x].id] + all[x].k] = {static_cast<uint32_t>(b),
                                                    static_cast<uint32_t>(e)};
        b = e;
    }

    // A question similar to A holds all but at most two of A's words, so at least one of any
    // three of them: A's three rarest words name every question that may be similar to it.
    std::vector<Finding> out;
    std::vector<uint32_t> seen(words.size(), UINT32_MAX);
    for (uint32_t a = 0; a < words.size(); ++a) {
        const size_t n = words[a].words.size();
        if (n < 3)
            continue;
        std::array<std::pair<uint32_t, uint32_t>, 3> rarest;
        size_t taken = 0;
        for (size_t k = 0; k < n; ++k) {
            const auto run = runOf[firstOf[a] + k];
            const uint32_t size = run.second - run.first;
            size_t at = std::min(taken, size_t{3});
            while (at > 0 && rarest[at - 1].second - rarest[at - 1].first > size)
                --at;
            if (at >= 3)
                continue;
            for (size_t m = std::min(taken, size_t{2}); m > at; --m)
                rarest[m] = rarest[m - 1];
            rarest[at] = run;
            taken = std::min(taken + 1, size_t{3});
        }
        for (size_t r = 0; r < taken; ++r)
            for (uint32_t x = rarest[r].first; x < rarest[r].second; ++x) {
                const uint32_t b = all[x].id;
                if (b <= a || seen[b] == a)
                    continue;
                seen[b] = a;
                if (cannotBeSimilar(words[a].bits, words[b].bits))
                    continue;
                if (similarWords(words[a], words[b]) && !sameText(text(a), text(b)))
                    out.push_back({Check::SimilarQuestion, places[b].level, places[b].row, 0,
                                   places[a].level, places[a].row});
            }
    }
    std::sort(out.begin(), out.end(), [](const Finding& x, const Finding& y) {
        if (x.level != y.level)
            return x.level < y.level;
        if (x.row != y.row)
            return x.row < y.row;
        if (x.otherLevel != y.otherLevel)
            return x.otherLevel < y.otherLevel;
        return x.otherRow < y.otherRow;
    });
    return out;
}

// --- The window's look-up ---

SimilarQuestions::SimilarQuestions(Database& db) : m_db(db) {}

SimilarQuestions::~SimilarQuestions() = default;

void SimilarQuestions::reset() {
    m_built = false;
    m_entries.clear();
    m_bits.clear();
    m_seen.clear();
    m_idOf.clear();
    m_withWord.clear();
    m_dropped = 0;
}

void SimilarQuestions::build() {
    reset();
    m_db.readAllLevels();
    for (int level = 1; level <= LevelCount; ++level) {
        const QuestionList& list = m_db.list(level);
        for (int i = 0; i < list.count(); ++i)
            add(list.at(i));
    }
    m_built = true;
}

void SimilarQuestions::add(const Question* record) {
    drop(record);
    const auto id = static_cast<uint32_t>(m_entries.size());
    m_entries.push_back({record, questionWords(record->Pitanje.view())});
    m_bits.push_back(m_entries.back().words.bits);
    m_idOf[record] = id;
    for (const QuestionWords::Word& w : m_entries.back().words.words)
        m_withWord[w.hash].push_back(id);
}

void SimilarQuestions::drop(const Question* record) {
    const auto it = m_idOf.find(record);
    if (it == m_idOf.end())
        return;
    m_entries[it->second] = Entry{};
    m_idOf.erase(it);
    ++m_dropped;
}

std::optional<std::pair<int, int>> SimilarQuestions::similarTo(std::string_view question,
                                                               const Question* self) {
    if (!m_built || m_dropped > m_entries.size() / 2 + 1024)
        build();
    const QuestionWords words = questionWords(question);
    const size_t n = words.words.size();
    if (n < 3)
        return std::nullopt;
    // The three words of the question that the fewest questions hold: any similar question holds
    // one of them.
    std::vector<const std::vector<uint32_t>*> lists;
    for (const QuestionWords::Word& w : words.words) {
        const auto it = m_withWord.find(w.hash);
        lists.push_back(it == m_withWord.end() ? nullptr : &it->second);
    }
    std::sort(lists.begin(), lists.end(), [](const auto* x, const auto* y) {
        return (x ? x->size() : 0) < (y ? y->size() : 0);
    });
    std::vector<const Question*> found;
    m_seen.resize(m_entries.size(), 0);
    if (++m_look == 0) { // the stamps have come round: none may look seen
        std::fill(m_seen.begin(), m_seen.end(), 0);
        m_look = 1;
    }
    for (size_t r = 0; r < 3 && r < lists.size(); ++r) {
        if (!lists[r])
            continue;
        for (const uint32_t id : *lists[r]) {
            if (m_seen[id] == m_look)
                continue;
            m_seen[id] = m_look;
            if (cannotBeSimilar(words.bits, m_bits[id]))
                continue;
            const Entry& e = m_entries[id];
            if (!e.record || e.record == self)
                continue;
            if (similarWords(words, e.words) && !sameText(question, e.record->Pitanje.view()))
                found.push_back(e.record);
        }
    }
    if (found.empty())
        return std::nullopt;
    // The first of them as the lists stand.
    for (int level = 1; level <= LevelCount; ++level) {
        const QuestionList& list = std::as_const(m_db).list(level);
        for (int i = 0; i < list.count(); ++i)
            if (std::find(found.begin(), found.end(), list.at(i)) != found.end())
                return std::make_pair(level, i + 1);
    }
    return std::nullopt;
}

// The listeners are told only while every level is read (a command reads its own level first):
// the lists are taken as they stand.
void SimilarQuestions::questionInserted(int level, int index) {
    if (m_built)
        add(std::as_const(m_db).list(level).at(index));
}

void SimilarQuestions::questionChanged(int level, int index) {
    if (m_built)
        add(std::as_const(m_db).list(level).at(index));
}

void SimilarQuestions::questionAboutToBeRemoved(int level, int index) {
    if (m_built)
        drop(std::as_const(m_db).list(level).at(index));
}

void SimilarQuestions::levelAboutToBeReset(int level) {
    if (!m_built)
        return;
    const QuestionList& list = std::as_const(m_db).list(level);
    for (int i = 0; i < list.count(); ++i)
        drop(list.at(i));
}

void SimilarQuestions::levelReset(int level) {
    if (!m_built)
        return;
    const QuestionList& list = std::as_const(m_db).list(level);
    for (int i = 0; i < list.count(); ++i)
        add(list.at(i));
}
