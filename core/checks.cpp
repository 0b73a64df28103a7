#include "checks.h"

#include "categories.h"
#include "filter.h"
#include "limits.h"
#include "validation.h"

#include "format/cp1250.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>

namespace {

// A blank at either end of a text: space, tab or the no-break space of Windows-1250.
bool isBlank(unsigned char c) {
    return c == ' ' || c == '\t' || c == 0xA0;
}

// A short quote of a text for messages: its first 40 characters.
std::string quote(std::string_view bytes) {
    QString s = fromCp1250(bytes);
    if (s.size() > 40)
        s = s.left(40) + QStringLiteral("...");
    return "\"" + s.toStdString() + "\"";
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
        out.push_back({Check::NotDatabase, 0, 0, -1, 0, 0,
                       "datoteka je prazna (0 bajtova): u njoj nema baze pitanja"});
        return out;
    }
    if (size < DatabaseHeaderSize || std::memcmp(data, DatabaseHeader, DatabaseHeaderSize) != 0) {
        out.push_back({Check::NotDatabase, 0, 0, -1, 0, 0,
                       "datoteka nije baza pitanja (ne pocinje zaglavljem baze): nista od njenih " +
                           n(static_cast<long long>(size)) + " bajtova se ne moze procitati"});
        return out;
    }
    db.isDatabase = true;
    if (size < FirstBlockOffset) {
        out.push_back({Check::EndsEarly, 0, 0, -1, 0, 0,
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
            out.push_back({Check::EndsEarly, level, 0, -1, 0, 0,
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
            out.push_back({Check::EndsEarly, level, 0, -1, 0, 0,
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
            out.push_back({Check::PositionTable, level, 0, -1, 0, 0,
                           "tabela polozaja kaze da nivo " + std::string(levelName(level)) +
                               " pocinje na bajtu " + n(given) + ", a on pocinje na bajtu " +
                               n(static_cast<long long>(begin[level]))});
    }
    if (reader.pos < size)
        out.push_back({Check::BytesAfterEnd, 0, 0, -1, 0, 0,
                       "posle nivoa IV ima jos " + n(static_cast<long long>(size - reader.pos)) +
                           " bajtova koji ne pripadaju nijednom pitanju (urednik ih ne cita)"});
    return out;
}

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

    char folded[Question::FieldCount][MaxTextBytes + 1];
    size_t foldedSize[Question::FieldCount];
    for (int level = 1; level <= LevelCount; ++level) {
        const QuestionList& list = lists[level];
        for (int i = 0; i < list.count(); ++i) {
            const Question& q = *list.at(i);
            const int row = i + 1;
            auto add = [&](Check check, int field, std::string message) {
                out.push_back({check, level, row, field, 0, 0, std::move(message)});
            };
            for (int f = 0; f < Question::FieldCount; ++f) {
                const std::string_view t = q.field(f).view();
                if (t.empty()) {
                    if (isRequiredField(f))
                        add(Check::MissingText, f, std::string("nedostaje ") + fieldName(f));
                    foldedSize[f] = 0;
                    continue;
                }
                if (t.size() > maxEntryLength(f))
                    add(Check::TooLong, f,
                        std::string(fieldName(f)) + " ima " + n(static_cast<long long>(t.size())) +
                            " znakova, a dijalog za unos prima najvise " +
                            n(static_cast<long long>(maxEntryLength(f))));
                if (isBlank(static_cast<unsigned char>(t.front())) ||
                    isBlank(static_cast<unsigned char>(t.back())))
                    add(Check::OuterBlanks, f,
                        std::string(fieldName(f)) + " " + quote(t) +
                            " pocinje ili se zavrsava razmakom");
                foldedSize[f] = f < 8 ? foldInto(t, folded[f]) : 0;
            }
            if (!isCategoryName(q.Kategorija.view()))
                add(Check::UnknownCategory, 8,
                    "kategorija " + quote(q.Kategorija.view()) +
                        " nije nijedna od deset koje urednik nudi");
            // The answers compared as the same-question check compares questions.
            auto same = [&](int a, int b) {
                return foldedSize[a] != 0 && foldedSize[a] == foldedSize[b] &&
                       std::memcmp(folded[a], folded[b], foldedSize[a]) == 0;
            };
            for (int w = 2; w < 8; ++w)
                if (same(1, w)) {
                    add(Check::AnswerAmongWrong, w,
                        "tacan odgovor " + quote(q.Odgovor.view()) + " je i " + fieldName(w));
                    break;
                }
            for (int w = 3; w < 8; ++w)
                for (int v = 2; v < w; ++v)
                    if (same(v, w)) {
                        add(Check::RepeatedWrong, w,
                            std::string(fieldName(w)) + " " + quote(q.field(w).view()) +
                                " je isti kao " + fieldName(v));
                        break;
                    }
            if (foldedSize[0] != 0)
                seen.push_back(
                    {std::hash<std::string_view>()(std::string_view(folded[0], foldedSize[0])),
                     level, row});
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
    for (size_t i = 0; i < seen.size();) {
        size_t j = i + 1;
        while (j < seen.size() && seen[j].hash == seen[i].hash)
            ++j;
        if (j - i > 1) {
            // Within equal hashes, group by the key itself (a collision is not a duplicate).
            done.assign(j - i, false);
            for (size_t a = i; a < j; ++a) {
                if (done[a - i])
                    continue;
                const std::string key = sameTextKey(text(seen[a]));
                for (size_t b = a + 1; b < j; ++b) {
                    if (done[b - i] || sameTextKey(text(seen[b])) != key)
                        continue;
                    done[b - i] = true;
                    out.push_back({Check::SameQuestion, seen[b].level, seen[b].row, 0,
                                   seen[a].level, seen[a].row,
                                   "isto pitanje kao nivo " +
                                       std::string(levelName(seen[a].level)) + ", pitanje " +
                                       n(seen[a].row) + ": " + quote(text(seen[b]))});
                }
            }
        }
        i = j;
    }

    // By place: level, row, then the order of the checks.
    std::stable_sort(out.begin(), out.end(), [](const Finding& a, const Finding& b) {
        if (a.level != b.level)
            return a.level < b.level;
        if (a.row != b.row)
            return a.row < b.row;
        return static_cast<int>(a.check) < static_cast<int>(b.check);
    });
    return out;
}

std::vector<Finding> checkDatabase(std::shared_ptr<const unsigned char[]> image, size_t size,
                                   LoadedDatabase& db) {
    std::vector<Finding> out = loadDatabase(std::move(image), size, db);
    std::vector<Finding> questions = checkQuestions(db.lists);
    out.insert(out.end(), std::make_move_iterator(questions.begin()),
               std::make_move_iterator(questions.end()));
    return out;
}
