// The rule of two questions nearly the same, and its two passes: every pair of a database file,
// and the look-up of one question in the window's database.
#include "similar.h"

#include "limits.h"
#include "search.h"

#include "format/cp1250.h"
#include "format/parallel.h"

#include <QChar>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace {

// What each byte is to the words, by its folded form: part of a word (a letter or a digit of the
// code page), a digit, or a sign of arithmetic, which is a word of its own beside a digit. Made at
// the first use, after the find's folding is there to be asked.
struct WordBytes {
    unsigned char fold[256];
    bool inWord[256];
    bool digit[256];
    bool sign[256];
    WordBytes() {
        for (int c = 0; c < 256; ++c) {
            const QChar ch = cp1250ToChar(static_cast<unsigned char>(c));
            fold[c] = searchFoldByte(static_cast<unsigned char>(c));
            inWord[c] = ch.isLetterOrNumber();
            digit[c] = c >= '0' && c <= '9';
            sign[c] = std::strchr("+-*/=%^", c) != nullptr && c != 0;
        }
        sign[0xD7] = sign[0xF7] = true; // × ÷
    }
};
const WordBytes& wordBytes() {
    static const WordBytes bytes;
    return bytes;
}

// Below this many questions a second thread costs more than it saves.
constexpr size_t QuestionsWorthTwoThreads = 4096;

uint64_t mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}

// The optimal string alignment distance of two words, when it is at most most; most + 1 otherwise.
int distance(std::string_view a, std::string_view b, int most) {
    const int n = static_cast<int>(a.size()), m = static_cast<int>(b.size());
    if (std::abs(n - m) > most)
        return most + 1;
    // Each row is written before it is read: only the first needs its values.
    std::array<std::array<int, 257>, 3> rows;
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

namespace {

// Appends the words of a question's text to out, distinct and in order of their hashes, and returns
// their bits. The text is folded as it is read, byte by byte, so that a word's place in the text is
// its place in the folded text: the words of every question of a database are made without a
// folded copy of any of them, into one array.
uint64_t appendWords(std::string_view text, std::vector<QuestionWords::Word>& out) {
    const WordBytes& wb = wordBytes();
    const auto* t = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    const size_t first = out.size();
    int numbers = 0; // numbers and signs count each time they stand
    for (size_t i = 0; i < n;) {
        const unsigned char c = wb.fold[t[i]];
        size_t e = i + 1;
        bool number = false;
        uint64_t h = (0xcbf29ce484222325ull ^ c) * 0x100000001b3ull;
        if (wb.inWord[c]) {
            number = wb.digit[c];
            for (; e < n; ++e) {
                const unsigned char d = wb.fold[t[e]];
                if (!wb.inWord[d])
                    break;
                number = number || wb.digit[d];
                h = (h ^ d) * 0x100000001b3ull;
            }
        } else if (wb.sign[c] && ((i > 0 && wb.digit[wb.fold[t[i - 1]]]) ||
                                  (i + 1 < n && wb.digit[wb.fold[t[i + 1]]]))) {
            number = true;
        } else {
            i = e;
            continue;
        }
        uint64_t hash = mix(h);
        if (number)
            hash = mix(hash + static_cast<uint64_t>(++numbers) * 0x9e3779b97f4a7c15ull);
        out.push_back({hash, static_cast<uint16_t>(i), static_cast<uint8_t>(e - i), number});
        i = e;
    }
    const auto byHash = [](const QuestionWords::Word& a, const QuestionWords::Word& b) {
        return a.hash < b.hash;
    };
    const auto begin = out.begin() + static_cast<std::ptrdiff_t>(first);
    std::sort(begin, out.end(), byHash);
    out.erase(std::unique(begin, out.end(),
                          [](const QuestionWords::Word& a, const QuestionWords::Word& b) {
                              return a.hash == b.hash;
                          }),
              out.end());
    uint64_t bits = 0;
    for (auto w = out.begin() + static_cast<std::ptrdiff_t>(first); w != out.end(); ++w)
        bits |= uint64_t{1} << (w->hash >> 58);
    return bits;
}

// A question's words where they stand: in a QuestionWords, or in the one array of a database's.
// text is the question's text, folded or not (folded says which).
struct WordsRef {
    const QuestionWords::Word* words;
    size_t size;
    const char* text;
    bool folded;
};

WordsRef refOf(const QuestionWords& q) {
    return {q.words.data(), q.words.size(), q.folded.data(), true};
}

// A word of a question, folded (into buffer, when its text is not).
std::string_view foldedWord(const WordsRef& q, const QuestionWords::Word& w, char* buffer) {
    if (q.folded)
        return std::string_view(q.text + w.at, w.length);
    const WordBytes& wb = wordBytes();
    for (size_t k = 0; k < w.length; ++k)
        buffer[k] = static_cast<char>(wb.fold[static_cast<unsigned char>(q.text[w.at + k])]);
    return std::string_view(buffer, w.length);
}

// A word is a byte at least: a text holds 255 words at most.
constexpr size_t MostWords = 256;

// The rule on two questions' words. taken(shared, count), given the hashes of the words both hold
// (three at least, in order of their hashes), may set the pair aside before the misspellings are
// looked at; spelled(x, y, look) answers whether word x of a is a misspelling of word y of b,
// by look() or by what it has kept of an earlier look.
template <class Taken, class Spelled>
bool similarRefs(const WordsRef& a, const WordsRef& b, Taken&& taken, Spelled&& spelled);

bool similarRefs(const WordsRef& a, const WordsRef& b) {
    return similarRefs(
        a, b, [](const uint64_t*, size_t) { return true; },
        [](const QuestionWords::Word&, const QuestionWords::Word&, const auto& look) {
            return look();
        });
}

} // namespace

QuestionWords questionWords(std::string_view text) {
    QuestionWords out;
    out.folded = searchFolded(text);
    out.bits = appendWords(text, out.words);
    return out;
}

bool similarWords(const QuestionWords& a, const QuestionWords& b) {
    return similarRefs(refOf(a), refOf(b));
}

namespace {

template <class Taken, class Spelled>
bool similarRefs(const WordsRef& a, const WordsRef& b, Taken&& taken, Spelled&& spelled) {
    const size_t na = a.size, nb = b.size;
    if (na < 3 || nb < 3 || na > nb + 2 || nb > na + 2)
        return false;
    // The words of each that the other lacks: more than two, and it is another question.
    const QuestionWords::Word* onlyA[2];
    const QuestionWords::Word* onlyB[2];
    uint64_t shared[MostWords];
    size_t ka = 0, kb = 0, common = 0, i = 0, j = 0;
    while (i < na || j < nb) {
        if (i < na && j < nb && a.words[i].hash == b.words[j].hash) {
            if (common < MostWords)
                shared[common] = a.words[i].hash;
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
    if (common < 3 || !taken(shared, std::min(common, MostWords)))
        return false;
    if (ka == 0 || kb == 0)
        return true; // the same words, or one or two added
    char bufferA[256], bufferB[256];
    const auto m = [&](size_t x, size_t y) {
        // Folding keeps a word's length: words too short or too unlike in length are not read.
        const size_t la = onlyA[x]->length, lb = onlyB[y]->length;
        const size_t shorter = std::min(la, lb), most = shorter >= 8 ? 2 : 1;
        if (shorter < 4 || std::max(la, lb) - shorter > most)
            return false;
        return spelled(*onlyA[x], *onlyB[y], [&] {
            return misspelled(foldedWord(a, *onlyA[x], bufferA), foldedWord(b, *onlyB[y], bufferB));
        });
    };
    if (ka == 1 && kb == 1)
        return m(0, 0);
    if (ka == 2 && kb == 1)
        return m(0, 0) || m(1, 0); // one misspelled, one left out
    if (ka == 1 && kb == 2)
        return m(0, 0) || m(0, 1);
    return (m(0, 0) && m(1, 1)) || (m(0, 1) && m(1, 0)); // two misspelled
}

} // namespace

bool similarQuestions(std::string_view a, std::string_view b) {
    return !sameText(a, b) && similarWords(questionWords(a), questionWords(b));
}

// --- Every pair of a database file ---

namespace {

// The most words a list's key is made of (a question's keys come from its first KeyWords + 2).
constexpr size_t KeyWords = 5;

// A question in the list of a key.
struct Listed {
    uint32_t key;
    uint32_t ref;
};

// The key of a set of k words, by the sum of their hashes (k is part of it: three words are not
// the four they begin).
uint32_t keyOf(uint64_t sum, size_t k) {
    return static_cast<uint32_t>(mix(sum + 0x9E3779B97F4A7C15ull * k) >> 32);
}

// Whether one word is a misspelling of another, kept by the two words' hashes (either way round:
// the distance is the same): on a small vocabulary the pass meets the same few pairs of words
// again and again, and each look would read both questions' texts. Equal hashes are the same word
// to the rule throughout, so what is kept is what a look would answer.
class Misspellings {
public:
    template <class Look> bool of(uint64_t a, uint64_t b, const Look& look) {
        if (a > b)
            std::swap(a, b);
        Kept& k = m_kept[mix(a ^ (b * 0x9E3779B97F4A7C15ull)) & (Size - 1)];
        if (!k.known || k.a != a || k.b != b)
            k = {a, b, true, look()};
        return k.misspelled;
    }

private:
    struct Kept {
        uint64_t a = 0, b = 0;
        bool known = false, misspelled = false;
    };
    static constexpr size_t Size = 4096;
    std::vector<Kept> m_kept = std::vector<Kept>(Size);
};

// The parts into which the similar pass splits the questions and the keys, each on a thread of
// its own (two runs of two threads, one inside the other).
constexpr size_t Parts = 4;

// Runs work(part) for every part, on as many threads when worthIt.
template <class Work> void runParts(bool worthIt, const Work& work) {
    static_assert(Parts == 4);
    runBoth(
        worthIt,
        [&] {
            runBoth(
                worthIt, [&] { work(3); }, [&] { work(2); });
        },
        [&] {
            runBoth(
                worthIt, [&] { work(1); }, [&] { work(0); });
        });
}

// The questions of every part's list of one part of the keys, sorted by key: two passes of
// sixteen bits, the first reading the lists (freed as they are read).
struct Sorted {
    std::unique_ptr<Listed[]> items;
    size_t size = 0;
};

Sorted sortedByKey(std::vector<Listed>* const (&lists)[Parts]) {
    constexpr size_t Buckets = size_t{1} << 16;
    size_t size = 0;
    std::vector<uint32_t> low(Buckets + 1, 0), high(Buckets + 1, 0);
    for (const std::vector<Listed>* v : lists) {
        size += v->size();
        for (const Listed& l : *v) {
            ++low[(l.key & 0xFFFF) + 1];
            ++high[(l.key >> 16) + 1];
        }
    }
    for (size_t b = 0; b < Buckets; ++b) {
        low[b + 1] += low[b];
        high[b + 1] += high[b];
    }
    std::unique_ptr<Listed[]> dealt(new Listed[size]);
    for (std::vector<Listed>* v : lists) {
        for (const Listed& l : *v)
            dealt[low[l.key & 0xFFFF]++] = l;
        std::vector<Listed>().swap(*v);
    }
    Sorted out{std::unique_ptr<Listed[]>(new Listed[size]), size};
    for (size_t i = 0; i < size; ++i)
        out.items[high[dealt[i].key >> 16]++] = dealt[i];
    return out;
}

} // namespace

std::vector<std::pair<uint32_t, uint32_t>>
similarPairsOf(const std::vector<std::string_view>& texts) {
    // Every question's words, the parts on threads of their own, each part's in one array: a
    // question's words are a run of it, the run's part, beginning and length kept by question.
    const size_t count = texts.size();
    const bool threads = count >= QuestionsWorthTwoThreads;
    std::vector<QuestionWords::Word> wordsOf[Parts];
    struct Run {
        uint32_t at;
        uint16_t length;
        uint16_t part;
    };
    std::vector<Run> runs(count);
    std::vector<uint64_t> bitsOf(count), runHash(count);
    const auto partBegin = [count](size_t part) { return count * part / Parts; };
    runParts(threads, [&](size_t part) {
        std::vector<QuestionWords::Word>& out = wordsOf[part];
        const size_t from = partBegin(part), to = partBegin(part + 1);
        out.reserve((to - from) * 8);
        for (size_t id = from; id < to; ++id) {
            const size_t at = out.size();
            bitsOf[id] = appendWords(texts[id], out);
            runs[id] = {static_cast<uint32_t>(at), static_cast<uint16_t>(out.size() - at),
                        static_cast<uint16_t>(part)};
            uint64_t h = out.size() - at;
            for (size_t w = at; w < out.size(); ++w)
                h = mix(h ^ out[w].hash);
            runHash[id] = h;
        }
    });
    const auto words = [&](uint32_t id) {
        const Run r = runs[id];
        return WordsRef{wordsOf[r.part].data() + r.at, r.length, texts[id].data(), false};
    };

    // Questions of the same words (the same hashes, as the rule compares them) are similar to the
    // same questions, and to each other unless they are the same question: only the first of
    // each such group is listed and compared, and the pairs of the others are made from its
    // pairs after. A file holding one question thousands of times would otherwise compare every
    // copy with every other.
    constexpr uint32_t None = UINT32_MAX;
    std::vector<uint32_t> firstLike(count), nextLike(count, None);
    bool anyLike = false;
    {
        std::vector<uint32_t> lastLike(count, None);
        size_t tableSize = 1024;
        while (tableSize < count * 2)
            tableSize *= 2;
        struct Slot {
            uint32_t tag = 0; // the top half of the run's hash
            uint32_t id = None;
        };
        std::vector<Slot> table(tableSize);
        const auto sameRun = [&](uint32_t a, uint32_t b) {
            const WordsRef x = words(a), y = words(b);
            if (x.size != y.size)
                return false;
            for (size_t w = 0; w < x.size; ++w)
                if (x.words[w].hash != y.words[w].hash)
                    return false;
            return true;
        };
        for (uint32_t id = 0; id < count; ++id) {
            firstLike[id] = id;
            const WordsRef own = words(id);
            if (own.size < 3)
                continue;
            const uint64_t h = runHash[id];
            const auto tag = static_cast<uint32_t>(h >> 32);
            size_t at = h & (tableSize - 1);
            for (; table[at].id != None; at = (at + 1) & (tableSize - 1)) {
                const uint32_t first = table[at].id;
                if (table[at].tag == tag && sameRun(first, id)) {
                    firstLike[id] = first;
                    nextLike[lastLike[first] == None ? first : lastLike[first]] = id;
                    lastLike[first] = id;
                    anyLike = true;
                    break;
                }
            }
            if (firstLike[id] == id)
                table[at] = {tag, id};
        }
    }

    // Take the words in one order for all questions: the rarest first (by the number of
    // questions holding the word, counted by the top bits of its hash: two words counted together
    // only make the order less apt, it stays one order), equal counts by hash. Two similar
    // questions share s >= 3 words and each lacks at most two of the other's. Take k = the
    // smaller of s and KeyWords: the k first words they share (in that order) are among the
    // first k + 2 of each, as a word of A before the k-th shared one is one of the k - 1 shared
    // before it or one of the two at most that B lacks. So each question is listed under every k
    // of its first k + 2 words, for k = KeyWords, and for the smaller k that a question of its
    // length may share with a similar one (k >= its words - 2), and a pair is taken up only in
    // the list of its k first shared words. The rarest words make short lists on a vocabulary of
    // a hundred words as on one of thousands; five words as the key keep them short on a
    // database whose every question is drawn from the same hundred.
    constexpr int CountBits = 20;
    std::vector<uint32_t> holding(size_t{1} << CountBits, 0);
    for (const auto& own : wordsOf)
        for (const QuestionWords::Word& w : own)
            ++holding[w.hash >> (64 - CountBits)];
    using Rank = std::pair<uint32_t, uint64_t>; // a word's place in the order
    const auto rankOf = [&](uint64_t h) { return Rank{holding[h >> (64 - CountBits)], h}; };
    // The k first of words (n of them, n >= k), in order, into best.
    const auto firsts = [&](const auto& hashOf, size_t n, size_t k, Rank* best) {
        size_t taken = 0;
        for (size_t w = 0; w < n; ++w) {
            const Rank r = rankOf(hashOf(w));
            size_t at = taken;
            while (at > 0 && r < best[at - 1])
                --at;
            if (at >= k)
                continue;
            for (size_t m = std::min(taken, k - 1); m > at; --m)
                best[m] = best[m - 1];
            best[at] = r;
            taken = std::min(taken + 1, k);
        }
        return taken;
    };

    // The lists in parts by their keys' top bits, each made of every part of the questions (on
    // threads of their own), then each sorted and compared on a thread of its own: a pair is
    // taken up in one list only, so in one part only.
    constexpr int PartShift = 30;
    static_assert((size_t{1} << (32 - PartShift)) == Parts);
    std::vector<Listed> listedOf[Parts][Parts]; // [questions' part][keys' part]
    runParts(threads, [&](size_t part) {
        std::vector<Listed>* into = listedOf[part];
        const auto from = static_cast<uint32_t>(partBegin(part));
        const auto to = static_cast<uint32_t>(partBegin(part + 1));
        // About 21 a question (seven words or more), a part of them in each part.
        const size_t expected = (to - from) * 22 / Parts + 16;
        for (size_t k = 0; k < Parts; ++k)
            into[k].reserve(expected);
        const auto list = [&](uint32_t key, uint32_t id) {
            into[key >> PartShift].push_back({key, id});
        };
        for (uint32_t id = from; id < to; ++id) {
            const WordsRef own = words(id);
            const size_t n = own.size;
            if (n < 3 || firstLike[id] != id)
                continue;
            Rank best[KeyWords + 2];
            firsts([&](size_t w) { return own.words[w].hash; }, n, KeyWords + 2, best);
            // k words of the first k + 2 (of them all, when fewer): the first `among` but none,
            // one or two of them, their hashes summed.
            for (size_t k = 3; k <= KeyWords && k <= n; ++k) {
                if (k < KeyWords && n > k + 2)
                    continue;
                const size_t among = std::min(n, k + 2);
                uint64_t all = 0;
                for (size_t i = 0; i < among; ++i)
                    all += best[i].second;
                if (among == k) {
                    list(keyOf(all, k), id);
                } else if (among == k + 1) {
                    for (size_t i = 0; i < among; ++i)
                        list(keyOf(all - best[i].second, k), id);
                } else {
                    for (size_t i = 0; i < among; ++i)
                        for (size_t j = i + 1; j < among; ++j)
                            list(keyOf(all - best[i].second - best[j].second, k), id);
                }
            }
        }
    });

    std::vector<std::pair<uint32_t, uint32_t>> pairsOf[Parts];
    runParts(threads, [&](size_t part) {
        std::vector<std::pair<uint32_t, uint32_t>>& pairs = pairsOf[part];
        // The lists side by side by key.
        std::vector<Listed>* const lists[Parts] = {&listedOf[0][part], &listedOf[1][part],
                                                   &listedOf[2][part], &listedOf[3][part]};
        const Sorted sorted = sortedByKey(lists);
        const Listed* listed = sorted.items.get();
        const size_t size = sorted.size;
        Misspellings misspellings;
        const auto spelled = [&misspellings](const QuestionWords::Word& x,
                                             const QuestionWords::Word& y, const auto& look) {
            return misspellings.of(x.hash, y.hash, look);
        };

        // Within each list, every later question against every earlier one; a pair is taken up
        // in the list of the first words it shares only. The pairs that pass the bits are
        // gathered and their words compared a batch at a time, each question's words asked of
        // the memory some pairs ahead: they lie anywhere in tens of megabytes.
        struct Candidate {
            uint32_t p, q, key;
        };
        constexpr size_t Batch = 512, Ahead = 8;
        std::vector<Candidate> batch;
        batch.reserve(Batch);
        const auto compare = [&] {
            const size_t n = batch.size();
            for (size_t i = 0; i < n; ++i) {
                if (i + 2 * Ahead < n) {
                    __builtin_prefetch(&runs[batch[i + 2 * Ahead].p]);
                    __builtin_prefetch(&runs[batch[i + 2 * Ahead].q]);
                }
                if (i + Ahead < n) {
                    __builtin_prefetch(words(batch[i + Ahead].p).words);
                    __builtin_prefetch(words(batch[i + Ahead].q).words);
                }
                const Candidate c = batch[i];
                const auto inThisList = [&](const uint64_t* shared, size_t m) {
                    Rank best[KeyWords];
                    const size_t k = firsts([&](size_t w) { return shared[w]; }, m, KeyWords, best);
                    uint64_t sum = 0;
                    for (size_t w = 0; w < k; ++w)
                        sum += best[w].second;
                    return keyOf(sum, k) == c.key;
                };
                if (similarRefs(words(c.p), words(c.q), inThisList, spelled) &&
                    !sameText(texts[c.p], texts[c.q]))
                    pairs.push_back({std::min(c.p, c.q), std::max(c.p, c.q)});
            }
            batch.clear();
        };
        for (size_t b = 0; b < size;) {
            size_t e = b + 1;
            const uint32_t key = listed[b].key;
            while (e < size && listed[e].key == key)
                ++e;
            for (size_t x = b; x + 1 < e; ++x) {
                const uint32_t p = listed[x].ref;
                const uint64_t bp = bitsOf[p];
                for (size_t y = x + 1; y < e; ++y) {
                    const uint32_t q = listed[y].ref;
                    if (cannotBeSimilar(bp, bitsOf[q]) || p == q)
                        continue;
                    batch.push_back({p, q, key});
                    if (batch.size() == Batch)
                        compare();
                }
            }
            b = e;
        }
        compare();
    });
    std::vector<std::pair<uint32_t, uint32_t>> pairs = std::move(pairsOf[0]);
    for (size_t part = 1; part < Parts; ++part)
        pairs.insert(pairs.end(), pairsOf[part].begin(), pairsOf[part].end());
    if (anyLike) {
        // Every question of a group with every question of the group it is similar to.
        const size_t found = pairs.size();
        for (size_t i = 0; i < found; ++i) {
            const auto [p, q] = pairs[i];
            if (nextLike[p] == None && nextLike[q] == None)
                continue;
            for (uint32_t a = p; a != None; a = nextLike[a])
                for (uint32_t b = q; b != None; b = nextLike[b])
                    if ((a != p || b != q) && !sameText(texts[a], texts[b]))
                        pairs.push_back({std::min(a, b), std::max(a, b)});
        }
        // Within a group, every two that are not the same question: the group by the texts'
        // keys, each question with those of the other keys.
        std::vector<std::pair<std::string, uint32_t>> keyed;
        for (uint32_t first = 0; first < count; ++first) {
            if (firstLike[first] != first || nextLike[first] == None)
                continue;
            keyed.clear();
            for (uint32_t a = first; a != None; a = nextLike[a])
                keyed.emplace_back(sameTextKey(texts[a]), a);
            std::sort(keyed.begin(), keyed.end());
            for (size_t x = 0; x < keyed.size();) {
                size_t y = x + 1;
                while (y < keyed.size() && keyed[y].first == keyed[x].first)
                    ++y;
                for (size_t a = x; a < y; ++a)
                    for (size_t b = y; b < keyed.size(); ++b)
                        pairs.push_back({std::min(keyed[a].second, keyed[b].second),
                                         std::max(keyed[a].second, keyed[b].second)});
                x = y;
            }
        }
    }
    // Two lists whose keys are alike by chance may both take up a pair.
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    return pairs;
}

std::vector<Finding> similarPairs(Database& db) {
    // Every question gets a place, level after level.
    struct Place {
        int level, row;
    };
    std::vector<Place> places;
    std::vector<std::string_view> texts;
    for (int level = 1; level <= LevelCount; ++level) {
        const QuestionList& list = db.list(level);
        for (int i = 0; i < list.count(); ++i) {
            places.push_back({level, i + 1});
            texts.push_back(list.at(i)->field(0).view());
        }
    }
    std::vector<Finding> out;
    for (const auto& [a, b] : similarPairsOf(texts))
        out.push_back({Check::SimilarQuestion, places[b].level, places[b].row, 0, places[a].level,
                       places[a].row});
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

Findings checkDatabaseAndSimilarPairs(DatabaseFile& file, const std::function<void()>& beside) {
    Findings found(fileFindings(file));
    Database& db = file.database();
    size_t questions = 0;
    for (int level = 1; level <= LevelCount; ++level)
        questions += static_cast<size_t>(db.list(level).count());
    Findings checked;
    std::vector<Finding> similar;
    SecondThread besideThread(beside);
    if (beside && !besideThread.running())
        beside();
    runBoth(
        questions >= QuestionsWorthTwoThreads, [&] { similar = similarPairs(db); },
        [&] { checked = checkQuestions(db); });
    besideThread.join();
    found.add(std::move(checked));
    found.add(Findings(std::move(similar)));
    return found;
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
        const QuestionList& list = m_db.list(level);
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
        add(m_db.list(level).at(index));
}

void SimilarQuestions::questionChanged(int level, int index) {
    if (m_built)
        add(m_db.list(level).at(index));
}

void SimilarQuestions::questionAboutToBeRemoved(int level, int index) {
    if (m_built)
        drop(m_db.list(level).at(index));
}

void SimilarQuestions::levelAboutToBeReset(int level) {
    if (!m_built)
        return;
    const QuestionList& list = m_db.list(level);
    for (int i = 0; i < list.count(); ++i)
        drop(list.at(i));
}

void SimilarQuestions::levelReset(int level) {
    if (!m_built)
        return;
    const QuestionList& list = m_db.list(level);
    for (int i = 0; i < list.count(); ++i)
        add(list.at(i));
}
