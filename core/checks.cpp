#include "checks.h"

#include "categories.h"
#include "filter.h"
#include "limits.h"
#include "validation.h"

#include "format/cp1250.h"
#include "format/prefault.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>

namespace {

// A blank at either end of a text: space, tab or the no-break space of Windows-1250.
bool isBlank(unsigned char c) {
    return c == ' ' || c == '\t' || c == 0xA0;
}

// A short quote of a text for messages: its first 40 bytes (characters, in Windows-1250).
std::string quote(std::string_view bytes) {
    std::string out = "\"";
    appendUtf8(out, bytes.substr(0, 40));
    if (bytes.size() > 40)
        out += "...";
    return out + "\"";
}

std::string n(long long v) {
    return std::to_string(v);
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
        out[k++] = static_cast<char>(foldFilterByte(c));
    }
    return k;
}

int32_t le32(const unsigned char* b) {
    return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                                static_cast<uint32_t>(b[2]) << 16 |
                                static_cast<uint32_t>(b[3]) << 24);
}

// Where the last whole question read into the list ends in the image, or `fallback`.
size_t endOfLastQuestion(const QuestionList& list, const unsigned char* image, size_t fallback) {
    if (list.count() == 0)
        return fallback;
    const Text& last = list.at(list.count() - 1)->Kategorija;
    if (!last.Borrowed())
        return fallback;
    return static_cast<size_t>(last.lengthByte() - image) + 1 + last.size();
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
    }
    return "";
}

const char* checkTitle(Check check) {
    switch (check) {
    case Check::NotDatabase:
        return "datoteka nije baza pitanja";
    case Check::EndsEarly:
        return "datoteka se prerano zavrsava";
    case Check::PositionTable:
        return "tabela polozaja ne odgovara nivoima";
    case Check::BytesAfterEnd:
        return "bajtovi posle poslednjeg nivoa";
    case Check::MissingText:
        return "nedostaje obavezan tekst";
    case Check::AnswerAmongWrong:
        return "tacan odgovor medju netacnim";
    case Check::RepeatedWrong:
        return "netacan odgovor dva puta";
    case Check::SameQuestion:
        return "isto pitanje dva puta";
    case Check::OuterBlanks:
        return "razmak na pocetku ili kraju teksta";
    case Check::TooLong:
        return "tekst duzi nego sto dijalog prima";
    case Check::UnknownCategory:
        return "kategorija koje nema medju ponudjenim";
    }
    return "";
}

const char* levelName(int level) {
    return levelNumeral(level);
}

const char* fieldName(int field) {
    static const char* const names[] = {"pitanje",   "odgovor",   "netacan 1",
                                        "netacan 2", "netacan 3", "netacan 4",
                                        "netacan 5", "netacan 6", "kategorija"};
    return field >= 0 && field < Question::FieldCount ? names[field] : "";
}

std::string sameTextKey(std::string_view text) {
    std::string key(text.size(), '\0');
    key.resize(foldInto(text, key.data()));
    return key;
}

std::vector<Finding> loadDatabase(std::shared_ptr<const unsigned char[]> image, size_t size,
                                  LoadedDatabase& db) {
    std::vector<Finding> out;
    db.image = image;
    db.size = size;
    db.isDatabase = false;
    db.complete = false;
    const unsigned char* data = image.get();

    if (size == 0) {
        out.push_back({Check::NotDatabase, 0, 0, -1, 0, 0, -1,
                       "datoteka je prazna (0 bajtova): u njoj nema baze pitanja"});
        return out;
    }
    if (size < DatabaseHeaderSize || std::memcmp(data, DatabaseHeader, DatabaseHeaderSize) != 0) {
        out.push_back({Check::NotDatabase, 0, 0, -1, 0, 0, -1,
                       "datoteka nije baza pitanja (ne pocinje zaglavljem baze): nista od njenih " +
                           n(static_cast<long long>(size)) + " bajtova se ne moze procitati"});
        return out;
    }
    db.isDatabase = true;
    if (size < FirstBlockOffset) {
        out.push_back({Check::EndsEarly, 0, 0, -1, 0, 0, -1,
                       "datoteka se zavrsava u tabeli polozaja (" +
                           n(static_cast<long long>(size)) + " od najmanje " +
                           n(FirstBlockOffset + 2 * LevelCount) +
                           " bajtova): sva cetiri nivoa su prazna"});
        return out;
    }

    // The blocks one after another, as the editor reads them when the table is not to be trusted.
    ByteReader reader{data, size, FirstBlockOffset, image};
    size_t begin[LevelCount + 1] = {};
    for (int level = 1; level <= LevelCount; ++level) {
        begin[level] = reader.pos;
        if (reader.pos == size) {
            out.push_back({Check::EndsEarly, level, 0, -1, 0, 0, -1,
                           "datoteka se zavrsava pre nivoa " + std::string(levelName(level)) +
                               ": od njega do kraja nema ni broja pitanja, pa se ti nivoi " +
                               "citaju kao prazni"});
            return out;
        }
        const unsigned announced =
            size - reader.pos >= 2 ? data[reader.pos] | (data[reader.pos + 1] << 8) : 0;
        QuestionList& list = db.lists[level];
        if (!readList(list, reader)) {
            const size_t readable = endOfLastQuestion(list, data, std::min(begin[level] + 2, size));
            out.push_back({Check::EndsEarly, level, 0, -1, 0, 0, -1,
                           "nivo " + std::string(levelName(level)) + " je prekinut: najavljeno " +
                               n(announced) + " pitanja, procitano " + n(list.count()) +
                               "; citljivo je prvih " + n(static_cast<long long>(readable)) +
                               " od " + n(static_cast<long long>(size)) + " bajtova datoteke" +
                               (level < LevelCount ? ", a nivoi posle njega su prazni" : "")});
            return out;
        }
    }
    db.complete = true;

    for (int level = 1; level <= LevelCount; ++level) {
        const int32_t given = le32(data + DatabaseHeaderSize + 4 * static_cast<size_t>(level - 1));
        if (given != static_cast<int64_t>(begin[level]))
            out.push_back({Check::PositionTable, level, 0, -1, 0, 0, -1,
                           "tabela polozaja kaze da nivo " + std::string(levelName(level)) +
                               " pocinje na bajtu " + n(given) + ", a on pocinje na bajtu " +
                               n(static_cast<long long>(begin[level]))});
    }
    if (reader.pos < size)
        out.push_back({Check::BytesAfterEnd, 0, 0, -1, 0, 0, -1,
                       "posle nivoa IV ima jos " + n(static_cast<long long>(size - reader.pos)) +
                           " bajtova koji ne pripadaju nijednom pitanju (urednik ih ne cita)"});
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
        if (foldFilterByte(ca) != foldFilterByte(cb))
            return false;
        ++i;
        ++j;
    }
    return i == ea && j == eb;
}

namespace {

// Each byte as the same-text key has it, and 0 for a blank (NUL, which no typed text holds, goes
// with the blanks: the hash only sorts, sameText decides).
struct KeyBytes {
    unsigned char of[256];
    KeyBytes() {
        for (int c = 0; c < 256; ++c)
            of[c] = isBlank(static_cast<unsigned char>(c))
                        ? 0
                        : foldFilterByte(static_cast<unsigned char>(c));
    }
};
const KeyBytes keyBytes;

// A hash of a text's same-text key, without building it: its first and last 16 bytes other than
// blanks. Texts that sameText finds the same have the same hash; texts that only begin and end
// alike share one too, and are told apart by sameText afterwards.
uint64_t sameTextHash(std::string_view text) {
    constexpr int Ends = 16;
    uint64_t h = 0;
    const auto* b = reinterpret_cast<const unsigned char*>(text.data());
    const auto* e = b + text.size();
    int taken = 0;
    const unsigned char* p = b;
    for (; p < e && taken < Ends; ++p)
        if (const unsigned char k = keyBytes.of[*p]) {
            h = h * 31 + k;
            ++taken;
        }
    taken = 0;
    for (const unsigned char* q = e; q > p && taken < Ends;)
        if (const unsigned char k = keyBytes.of[*--q]) {
            h = h * 37 + k;
            ++taken;
        }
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
            return foldFilterByte(static_cast<unsigned char>(ch));
    return -1;
}

} // namespace

std::vector<Finding> checkQuestions(const Database::LevelLists& lists) {
    std::vector<Finding> out;
    // Every question's same-text key, hashed; equal hashes are compared in full afterwards.
    struct Seen {
        uint64_t hash;
        int level;
        int row;
    };
    std::vector<Seen> seen;
    size_t total = 0;
    for (int level = 1; level <= LevelCount; ++level)
        total += static_cast<size_t>(lists[level].count());
    seen.reserve(total);
    prefault(seen.data(), total * sizeof(Seen));
    // Room for a finding every question, so that a database full of findings is not moved
    // halfway; the room for every other question is faulted in at once rather than page by page.
    out.reserve(total);
    prefault(out.data(), total / 2 * sizeof(Finding));

    for (int level = 1; level <= LevelCount; ++level) {
        const QuestionList& list = lists[level];
        for (int i = 0; i < list.count(); ++i) {
            const Question& q = *list.at(i);
            const int row = i + 1;
            const size_t firstOfQuestion = out.size();
            auto add = [&](Check check, int field, int otherField = -1) {
                out.push_back({check, level, row, field, 0, 0, otherField});
            };
            int first[Question::FieldCount];
            for (int f = 0; f < Question::FieldCount; ++f) {
                const std::string_view t = q.field(f).view();
                if (t.empty()) {
                    if (isRequiredField(f))
                        add(Check::MissingText, f);
                    first[f] = -1;
                    continue;
                }
                if (t.size() > maxEntryLength(f))
                    add(Check::TooLong, f);
                const bool blankFirst = isBlank(static_cast<unsigned char>(t.front()));
                if (blankFirst || isBlank(static_cast<unsigned char>(t.back())))
                    add(Check::OuterBlanks, f);
                first[f] = blankFirst ? firstKeyByte(t)
                                      : foldFilterByte(static_cast<unsigned char>(t.front()));
            }
            if (!isCategoryName(q.Kategorija.view()))
                add(Check::UnknownCategory, 8);
            // The answers compared as the same-question check compares questions.
            auto same = [&](int a, int b) {
                return first[a] != -1 && first[a] == first[b] &&
                       sameText(q.field(a).view(), q.field(b).view());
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
            if (first[0] != -1)
                seen.push_back({sameTextHash(q.Pitanje.view()), level, row});
            // A question's findings in the order of the checks (the same question twice comes
            // in its place afterwards).
            for (size_t k = firstOfQuestion + 1; k < out.size(); ++k)
                for (size_t m = k; m > firstOfQuestion && out[m].check < out[m - 1].check; --m)
                    std::swap(out[m], out[m - 1]);
        }
    }

    // The same question twice: sorted by hash, then by place, so that within a group of equal
    // keys the first place is the one the later ones are reported against.
    std::sort(seen.begin(), seen.end(), [](const Seen& a, const Seen& b) {
        return a.hash != b.hash     ? a.hash < b.hash
               : a.level != b.level ? a.level < b.level
                                    : a.row < b.row;
    });
    auto text = [&](const Seen& s) { return lists[s.level].at(s.row - 1)->Pitanje.view(); };
    std::vector<bool> done;
    std::vector<Finding> same;
    for (size_t i = 0; i < seen.size();) {
        size_t j = i + 1;
        while (j < seen.size() && seen[j].hash == seen[i].hash)
            ++j;
        if (j - i > 1) {
            // Within equal hashes, group by the text itself (a collision is not a duplicate).
            done.assign(j - i, false);
            for (size_t a = i; a < j; ++a) {
                if (done[a - i])
                    continue;
                for (size_t b = a + 1; b < j; ++b) {
                    if (done[b - i] || !sameText(text(seen[a]), text(seen[b])))
                        continue;
                    done[b - i] = true;
                    same.push_back({Check::SameQuestion, seen[b].level, seen[b].row, 0,
                                    seen[a].level, seen[a].row});
                }
            }
        }
        i = j;
    }

    // The same questions go in among the others by place: level, row, then the order of the
    // checks. Both runs are in that order already.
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
    return out;
}

std::string describe(const Finding& f, const Database::LevelLists& lists) {
    if (!f.message.empty() || f.level == 0 || f.row == 0)
        return f.message;
    const Question& q = *lists[f.level].at(f.row - 1);
    const std::string field = f.field >= 0 ? fieldName(f.field) : "";
    const std::string_view text = f.field >= 0 ? q.field(f.field).view() : std::string_view();
    switch (f.check) {
    case Check::MissingText:
        return "nedostaje " + field;
    case Check::TooLong:
        return field + " ima " + n(static_cast<long long>(text.size())) +
               " znakova, a dijalog za unos prima najvise " +
               n(static_cast<long long>(maxEntryLength(f.field)));
    case Check::OuterBlanks:
        return field + " " + quote(text) + " pocinje ili se zavrsava razmakom";
    case Check::UnknownCategory:
        return "kategorija " + quote(text) + " nije nijedna od deset koje urednik nudi";
    case Check::AnswerAmongWrong:
        return "tacan odgovor " + quote(q.Odgovor.view()) + " je i " + field;
    case Check::RepeatedWrong:
        return field + " " + quote(text) + " je isti kao " + fieldName(f.otherField);
    case Check::SameQuestion:
        return "isto pitanje kao nivo " + std::string(levelName(f.otherLevel)) + ", pitanje " +
               n(f.otherRow) + ": " + quote(q.Pitanje.view());
    default:
        return f.message;
    }
}

std::vector<Finding> checkDatabase(std::shared_ptr<const unsigned char[]> image, size_t size,
                                   LoadedDatabase& db) {
    std::vector<Finding> file = loadDatabase(std::move(image), size, db);
    // The questions' findings may be hundreds of thousands; the file's are a few, if any, and go
    // before them.
    std::vector<Finding> out = checkQuestions(db.lists);
    out.insert(out.begin(), std::make_move_iterator(file.begin()),
               std::make_move_iterator(file.end()));
    return out;
}
