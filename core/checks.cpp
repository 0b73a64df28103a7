#include "checks.h"

#include "categories.h"
#include "limits.h"
#include "similar.h"
#include "validation.h"

#include "format/cp1250.h"
#include "format/prefault.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <functional>

namespace {

// A blank at either end of a text: space, tab or the no-break space of Windows-1250.
bool isBlank(unsigned char c) {
    return c == ' ' || c == '\t' || c == 0xA0;
}

// Each byte as the same-text key has it: the capital of a letter, the Windows-1250 letters
// included, so that "Šta je Čačak?" and "ŠTA JE ČAČAK?" are the same question; 0 for a blank
// (NUL, which no typed text holds, goes with the blanks: the hash only sorts, sameText decides).
struct KeyBytes {
    unsigned char of[256];
    KeyBytes() {
        for (int c = 0; c < 256; ++c)
            of[c] = isBlank(static_cast<unsigned char>(c))
                        ? 0
                        : cp1250Upper(static_cast<unsigned char>(c));
    }
};
const KeyBytes keyBytes;

// A byte other than a blank as the key has it.
unsigned char keyByte(unsigned char c) {
    return keyBytes.of[c];
}

// Writes the key of sameTextKey into out, which has room for text.size() bytes; returns its length.
size_t foldInto(std::string_view text, char* out) {
    size_t b = 0, e = text.size();
    while (b < e && isBlank(static_cast<unsigned char>(text[b])))
        ++b;
    while (e > b && isBlank(static_cast<unsigned char>(text[e - 1])))
        --e;
    size_t k = 0;
    bool blank = false;
    for (size_t i = b; i < e; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (isBlank(c)) {
            blank = true;
            continue;
        }
        if (blank)
            out[k++] = ' ';
        blank = false;
        out[k++] = static_cast<char>(keyByte(c));
    }
    return k;
}

Finding bytesAfterEnd(size_t bytes) {
    FileFacts facts;
    facts.bytes = static_cast<long long>(bytes);
    return {Check::BytesAfterEnd, 0, 0, -1, 0, 0, -1, facts};
}

} // namespace

const char* checkName(Check check) {
    switch (check) {
    case Check::NotDatabase:
        return "nije-baza";
    case Check::EndsEarly:
        return "prekinuta-datoteka";
    case Check::PositionTable:
        return "tabela-polozaja";
    case Check::BytesAfterEnd:
        return "visak-bajtova";
    case Check::MissingText:
        return "nedostaje-tekst";
    case Check::AnswerAmongWrong:
        return "odgovor-medju-netacnim";
    case Check::RepeatedWrong:
        return "ponovljen-netacan";
    case Check::SameQuestion:
        return "isto-pitanje";
    case Check::OuterBlanks:
        return "razmak-na-kraju";
    case Check::TooLong:
        return "predug-tekst";
    case Check::UnknownCategory:
        return "nepoznata-kategorija";
    case Check::ControlCharacter:
        return "kontrolni-znak";
    case Check::SimilarQuestion:
        return "slicno-pitanje";
    case Check::LineBreak:
        return "vise-redova";
    }
    return "";
}

const char* levelName(int level) {
    return levelNumeral(level);
}

std::string sameTextKey(std::string_view text) {
    std::string key(text.size(), '\0');
    key.resize(foldInto(text, key.data()));
    return key;
}

std::vector<Finding> fileFindings(const DatabaseFile& file) {
    using questionfile::Damage;
    const questionfile::Reading& r = file.reading();
    std::vector<Finding> out;
    const auto fileFinding = [&out](Check check, int level, const FileFacts& facts) {
        out.push_back({check, level, 0, -1, 0, 0, -1, facts});
    };
    FileFacts facts;
    facts.size = static_cast<long long>(r.size);
    if (r.has(Damage::NotDatabase)) {
        fileFinding(Check::NotDatabase, 0, facts);
        return out;
    }
    if (r.has(Damage::EndsEarly)) {
        // The levels it leaves empty are what the maintainer most needs to hear of; what the
        // table says of them is beside the point.
        if (r.endsIn > 0 && r.cut) {
            facts.cut = true;
            facts.announced = r.announced[r.endsIn - 1];
            facts.read = file.database().count(r.endsIn);
            facts.readable = static_cast<long long>(r.readable);
        }
        fileFinding(Check::EndsEarly, r.endsIn, facts);
        return out;
    }
    if (r.has(Damage::PositionTable))
        for (int level = 1; level <= LevelCount; ++level) {
            const long long given = file.tablePosition(level);
            const size_t begin = r.blockBegin[level - 1];
            if (given != static_cast<long long>(begin)) {
                facts.given = given;
                facts.begins = static_cast<long long>(begin);
                fileFinding(Check::PositionTable, level, facts);
            }
        }
    if (r.has(Damage::BytesAfterEnd))
        out.push_back(bytesAfterEnd(r.size - r.end));
    return out;
}

bool sameText(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0, ea = a.size(), eb = b.size();
    while (i < ea && isBlank(static_cast<unsigned char>(a[i])))
        ++i;
    while (j < eb && isBlank(static_cast<unsigned char>(b[j])))
        ++j;
    while (ea > i && isBlank(static_cast<unsigned char>(a[ea - 1])))
        --ea;
    while (eb > j && isBlank(static_cast<unsigned char>(b[eb - 1])))
        --eb;
    while (i < ea && j < eb) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[j]);
        const bool blankA = isBlank(ca);
        if (blankA != isBlank(cb))
            return false;
        if (blankA) {
            while (isBlank(static_cast<unsigned char>(a[i])))
                ++i;
            while (isBlank(static_cast<unsigned char>(b[j])))
                ++j;
            continue;
        }
        if (keyByte(ca) != keyByte(cb))
            return false;
        ++i;
        ++j;
    }
    return i == ea && j == eb;
}

namespace {

// A hash of a text's same-text key, without building it: its first and last 16 bytes other than
// blanks. Texts that sameText finds the same have the same hash; texts that only begin and end
// alike share one too, and are told apart by sameText afterwards. The bytes are gathered first and
// mixed as four words, so that no byte waits for the one before it to be mixed in.
uint64_t sameTextHash(std::string_view text) {
    constexpr int Ends = 16;
    unsigned char ends[2][Ends] = {};
    const auto* b = reinterpret_cast<const unsigned char*>(text.data());
    const auto* e = b + text.size();
    int taken = 0;
    const unsigned char* p = b;
    for (; p < e && taken < Ends; ++p) {
        const unsigned char k = keyBytes.of[*p];
        ends[0][taken] = k; // a blank's 0 is written over by the next byte
        taken += k != 0;
    }
    taken = 0;
    for (const unsigned char* q = e; q > p && taken < Ends;) {
        const unsigned char k = keyBytes.of[*--q];
        ends[1][taken] = k;
        taken += k != 0;
    }
    uint64_t w[4];
    std::memcpy(w, ends, sizeof w);
    uint64_t h = w[0] * 0x9e3779b97f4a7c15ull + w[1];
    h = (h ^ (h >> 29)) * 0xbf58476d1ce4e5b9ull + w[2];
    h = (h ^ (h >> 32)) * 0x94d049bb133111ebull + w[3];
    // Spread the bits, so that the sort by hash does not follow the last letters.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
}

// The first byte of a text's same-text key, or -1 when the key is empty: two texts whose first
// bytes differ cannot be the same, and most pairs of answers are told apart by it alone.
int firstKeyByte(std::string_view text) {
    for (const char ch : text)
        if (!isBlank(static_cast<unsigned char>(ch)))
            return keyByte(static_cast<unsigned char>(ch));
    return -1;
}

} // namespace

namespace {

// Where each level's questions stand among all the questions of the database, level after level:
// a question's place goes in the low bits of its same-question key.
struct Places {
    uint32_t first[LevelCount + 2] = {}; // first[l]: level l's first question; first[5]: total
    uint64_t mask = 0;                   // the bits a place takes

    explicit Places(const std::array<const QuestionList*, LevelCount + 1>& lists) {
        first[1] = 0;
        for (int level = 1; level <= LevelCount; ++level)
            first[level + 1] =
                first[level] + static_cast<uint32_t>(lists[static_cast<size_t>(level)]->count());
        while (mask < first[LevelCount + 1])
            mask = mask << 1 | 1;
    }
    uint64_t key(uint64_t hash, int level, int row) const {
        return (hash & ~mask) | (first[level] + static_cast<uint32_t>(row - 1));
    }
    // The level and row of the key's place.
    std::pair<int, int> of(uint64_t key) const {
        const auto place = static_cast<uint32_t>(key & mask);
        int level = 1;
        while (level < LevelCount && place >= first[level + 1])
            ++level;
        return {level, static_cast<int>(place - first[level]) + 1};
    }
};

// Every check of one question on its own (all but the same question twice), appended to out in
// the order of the checks; the texts in field order. True when the question has a text to be
// compared with the other questions'.
bool checkTexts(const std::string_view* texts, int level, int row, std::vector<Finding>& out) {
    const size_t firstOfQuestion = out.size();
    auto add = [&](Check check, int field, int otherField = -1) {
        out.push_back({check, level, row, field, 0, 0, otherField});
    };
    int first[Question::FieldCount];
    for (int f = 0; f < Question::FieldCount; ++f) {
        const std::string_view t = texts[f];
        if (t.empty()) {
            if (isRequiredField(f))
                add(Check::MissingText, f);
            first[f] = -1;
            continue;
        }
        if (t.size() > maxEntryLength(f))
            add(Check::TooLong, f);
        if (controlByteAt(t) != static_cast<size_t>(-1))
            add(Check::ControlCharacter, f);
        if (t.find('\n') != std::string_view::npos || t.find('\r') != std::string_view::npos)
            add(Check::LineBreak, f);
        const bool blankFirst = isBlank(static_cast<unsigned char>(t.front()));
        if (blankFirst || isBlank(static_cast<unsigned char>(t.back())))
            add(Check::OuterBlanks, f);
        first[f] = blankFirst ? firstKeyByte(t) : keyByte(static_cast<unsigned char>(t.front()));
    }
    if (!isCategoryName(texts[8]))
        add(Check::UnknownCategory, 8);
    // The answers compared as the same-question check compares questions.
    auto same = [&](int a, int b) {
        return first[a] != -1 && first[a] == first[b] && sameText(texts[a], texts[b]);
    };
    for (int w = 2; w < 8; ++w)
        if (same(1, w)) {
            add(Check::AnswerAmongWrong, w);
            break;
        }
    for (int w = 3; w < 8; ++w)
        for (int v = 2; v < w; ++v)
            if (same(v, w)) {
                add(Check::RepeatedWrong, w, v);
                break;
            }
    // A question's findings in the order of the checks (the same question twice comes in its
    // place afterwards).
    for (size_t k = firstOfQuestion + 1; k < out.size(); ++k)
        for (size_t m = k; m > firstOfQuestion && out[m].check < out[m - 1].check; --m)
            std::swap(out[m], out[m - 1]);
    return first[0] != -1;
}

// Every check of one level's questions but the same question twice, appended to out in the order
// of rows and, within a question, of the checks; and the same-question key of every question that
// has one, appended to keys.
void checkLevel(const QuestionList& list, int level, const Places& places,
                std::vector<Finding>& out, std::vector<uint64_t>& keys) {
    std::string_view texts[Question::FieldCount];
    for (int i = 0; i < list.count(); ++i) {
        const Question& q = *list.at(i);
        for (int f = 0; f < Question::FieldCount; ++f)
            texts[f] = q.field(f).view();
        const int row = i + 1;
        if (checkTexts(texts, level, row, out))
            keys.push_back(places.key(sameTextHash(texts[0]), level, row));
    }
}

// Sorts the keys in place: equal hashes side by side, and within them the first place first. They
// are dealt out by their top 12 bits first (the hash spreads them evenly), each swapped straight
// into its bucket, so that what is left is to sort a few dozen keys in each of 4,096 buckets.
void sortKeys(std::vector<uint64_t>& keys) {
    constexpr int Shift = 52;
    constexpr size_t Buckets = size_t{1} << (64 - Shift);
    std::vector<size_t> end(Buckets, 0), next(Buckets, 0);
    for (const uint64_t k : keys)
        ++end[k >> Shift];
    size_t at = 0;
    for (size_t b = 0; b < Buckets; ++b) {
        next[b] = at;
        at += end[b];
        end[b] = at;
    }
    for (size_t b = 0; b < Buckets; ++b)
        while (next[b] < end[b]) {
            uint64_t k = keys[next[b]];
            for (size_t d = k >> Shift; d != b; d = k >> Shift)
                std::swap(k, keys[next[d]++]);
            keys[next[b]++] = k;
        }
    for (size_t b = 0, begin = 0; b < Buckets; begin = end[b++])
        std::sort(keys.begin() + static_cast<std::ptrdiff_t>(begin),
                  keys.begin() + static_cast<std::ptrdiff_t>(end[b]));
}

} // namespace

Findings checkQuestions(Database& db) {
    std::array<const QuestionList*, LevelCount + 1> lists{};
    for (int level = 1; level <= LevelCount; ++level)
        lists[static_cast<size_t>(level)] = &db.list(level);
    const Places places(lists);
    const size_t total = places.first[LevelCount + 1];

    std::vector<Finding> out;
    std::vector<uint64_t> keys;
    keys.reserve(total);
    prefault(keys.data(), total * sizeof(uint64_t));
    // Room for a finding every question, so that a database full of findings is not moved
    // halfway; the room for every other question is faulted in at once rather than page by page.
    out.reserve(total);
    prefault(out.data(), total / 2 * sizeof(Finding));
    for (int level = 1; level <= LevelCount; ++level)
        checkLevel(*lists[static_cast<size_t>(level)], level, places, out, keys);
    sortKeys(keys);

    // The same question twice: within a run of equal hashes, in order of place, each question
    // is reported against the first one before it with the same text (a shared hash alone is not
    // a duplicate).
    auto text = [&](uint64_t key) {
        const auto [level, row] = places.of(key);
        return lists[static_cast<size_t>(level)]->at(row - 1)->field(0).view();
    };
    std::vector<bool> done;
    std::vector<Finding> same;
    for (size_t begin = 0, end = 0; begin < keys.size(); begin = end) {
        const uint64_t hash = keys[begin] & ~places.mask;
        for (end = begin + 1; end < keys.size() && (keys[end] & ~places.mask) == hash;)
            ++end;
        if (end - begin == 1)
            continue;
        done.assign(end - begin, false);
        for (size_t a = begin; a < end; ++a) {
            if (done[a - begin])
                continue;
            const auto [firstLevel, firstRow] = places.of(keys[a]);
            for (size_t b = a + 1; b < end; ++b) {
                if (done[b - begin] || !sameText(text(keys[a]), text(keys[b])))
                    continue;
                done[b - begin] = true;
                const auto [level, row] = places.of(keys[b]);
                same.push_back({Check::SameQuestion, level, row, 0, firstLevel, firstRow});
            }
        }
    }

    // The same questions go in among the others by place: level, row, then the order of the
    // checks. The others are in that order already.
    auto before = [](const Finding& a, const Finding& b) {
        if (a.level != b.level)
            return a.level < b.level;
        if (a.row != b.row)
            return a.row < b.row;
        return a.check < b.check;
    };
    std::sort(same.begin(), same.end(), before);
    const auto middle = static_cast<std::ptrdiff_t>(out.size());
    out.insert(out.end(), std::make_move_iterator(same.begin()),
               std::make_move_iterator(same.end()));
    std::inplace_merge(out.begin(), out.begin() + middle, out.end(), before);
    return Findings(std::move(out));
}

Findings checkDatabase(DatabaseFile& file) {
    // The file's findings, a few if any, go before those of the questions.
    Findings found(fileFindings(file));
    found.add(checkQuestions(file.database()));
    return found;
}

void checkQuestion(const std::array<std::string_view, Question::FieldCount>& texts, int level,
                   int row, std::vector<Finding>& out) {
    checkTexts(texts.data(), level, row, out);
}

std::vector<Finding> entryWarnings(const Question& question, Database& db, const Question* self,
                                   SimilarQuestions* similar) {
    std::vector<Finding> out;
    // A scan, not an index: on four full levels it takes under two milliseconds, a third more
    // than a bare pass over the same texts (kv_bench, EntryWarnings), well within a frame; an
    // index would have to follow every change to the questions.
    const std::string_view text = question.field(0).view();
    if (firstKeyByte(text) != -1) {
        bool found = false;
        for (int level = 1; level <= LevelCount && !found; ++level) {
            const QuestionList& list = db.list(level);
            for (int i = 0; i < list.count(); ++i) {
                const Question* other = list.at(i);
                if (other != self && sameText(text, other->field(0).view())) {
                    out.push_back({Check::SameQuestion, 0, 0, 0, level, i + 1});
                    found = true;
                    break;
                }
            }
        }
    }
    std::array<std::string_view, Question::FieldCount> texts;
    for (int f = 0; f < Question::FieldCount; ++f)
        texts[static_cast<size_t>(f)] = question.field(f).view();
    std::vector<Finding> own;
    checkQuestion(texts, 0, 0, own);
    for (Finding& f : own)
        if (f.check == Check::AnswerAmongWrong || f.check == Check::RepeatedWrong)
            out.push_back(std::move(f));
    const bool same = !out.empty() && out.front().check == Check::SameQuestion;
    if (similar && !same)
        if (const auto at = similar->similarTo(text, self)) {
            FileFacts facts;
            facts.quoted = db.list(at->first).at(at->second - 1)->Pitanje.str();
            out.push_back({Check::SimilarQuestion, 0, 0, 0, at->first, at->second, -1, facts});
        }
    return out;
}
