/*
 * Builds a database image in memory from a fixed vocabulary and a seeded generator, so equal
 * arguments give equal bytes. Generate draws each question's texts, PutText appends them to one
 * string of level blocks, and the header and position table are put in front at the end. One
 * generator is passed by reference through all of it, so adding, dropping or reordering a draw
 * changes everything generated after it.
 */
#include "inputs.h"

#include "core/databasefile.h"
#include "format/cp1250.h"

#include <QString>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace bench {
namespace {

// xorshift64: the same numbers on every machine and every run.
class Random {
public:
    // The seed must not be zero: shifts and xors of zero give zero, and every draw would be 0.
    explicit Random(uint64_t seed) : m_s(seed) {}
    uint32_t Next() {
        m_s ^= m_s << 13;
        m_s ^= m_s >> 7;
        m_s ^= m_s << 17;
        return static_cast<uint32_t>(m_s >> 32);
    }
    size_t Below(size_t n) { return Next() % n; }

private:
    uint64_t m_s;
};

// The result is dereferenced untested, so every word listed below must have a Windows-1250 form.
// Each letter is then one byte.
std::string Cp(const char* utf8) {
    return *toCp1250(QString::fromUtf8(utf8));
}

std::vector<std::string> CpList(std::initializer_list<const char*> words) {
    std::vector<std::string> out;
    for (const char* w : words)
        out.push_back(Cp(w));
    return out;
}

// The first words of questions, grouped by their first letter: twenty letters, so that a
// one-letter filter keeps about a twentieth of a level; "Kol" keeps about a hundredth.
struct Words {
    std::vector<std::vector<std::string>> starts;
    std::vector<std::string> body;
    std::vector<std::string> answers;
    std::vector<std::string> categories;
};

const Words& Vocabulary() {
    static const Words w = [] {
        Words v;
        for (auto group : std::initializer_list<std::initializer_list<const char*>>{
                 {"Koji", "Koja", "Koliko", "Kako", "Kada"},
                 {"Gde", "Gledajući"},
                 {"Šta", "Što"},
                 {"Čiji", "Čime", "Često"},
                 {"Zašto", "Zbog"},
                 {"Odakle", "Od", "Osim"},
                 {"Na", "Nakon"},
                 {"U", "Ukoliko"},
                 {"Iz", "Ime"},
                 {"Po", "Posle", "Prema"},
                 {"Sa", "Svaki"},
                 {"Da", "Do", "Dok"},
                 {"Tokom", "Taj"},
                 {"Među", "Mnogi"},
                 {"Veliki", "Vreme"},
                 {"Broj", "Bez"},
                 {"Lik", "Lepa"},
                 {"Reka", "Rat"},
                 {"Ako", "Autor"},
                 {"Žena", "Život"}})
            v.starts.push_back(CpList(group));
        v.body = CpList({"glavni",   "grad",     "reka",   "planina",   "pesnik",   "roman",
                         "godine",   "država",   "Srbije", "Evrope",    "svetskom", "prvenstvu",
                         "osvojio",  "napisao",  "čuvena", "ćirilica",  "đak",      "šampion",
                         "žirafa",   "najveći",  "jezero", "naziv",     "poznati",  "slikar",
                         "naučnik",  "otkrio",   "vek",    "kralj",     "crkva",    "manastir",
                         "fudbaler", "košarkaš", "igrao",  "za",        "koji",     "je",
                         "se",       "u",        "na",     "od",        "iz",       "hemijski",
                         "element",  "simbol",   "broj",   "stanovnika"});
        v.answers = CpList({"Beograd",  "Novi Sad", "Niš",    "Dunav",      "Sava",    "Morava",
                            "Tesla",    "Pupin",    "Andrić", "Crnjanski",  "1389",    "1914",
                            "Đoković",  "Šabac",    "Čačak",  "Kragujevac", "Žabljak", "Ćuprija",
                            "Kopaonik", "Zlatibor", "Evropa", "Azija",      "zlato",   "srebro"});
        v.categories = CpList({"Sport", "Istorija", "Geografija", "Muzika", "Film", "Nauka",
                               "Književnost", "Umetnost"});
        return v;
    }();
    return w;
}

// Adds words until text has at least length bytes, so the last one may overshoot. With length 10,
// "Niš" grows to "Niš Tesla" (9 bytes) and takes one more word; "Beograd" with length 2 comes back
// unchanged.
std::string Phrase(Random& r, std::string text, size_t length, const std::vector<std::string>& w) {
    while (text.size() < length) {
        text += ' ';
        text += w[r.Below(w.size())];
    }
    return text;
}

std::string QuestionTexts(Random& r, size_t length) {
    const Words& v = Vocabulary();
    // Drawing the group before the word gives each first letter an equal share, however many words
    // it has: "Koliko" begins about 1/20 x 1/5 = 1/100 of the questions.
    const auto& group = v.starts[r.Below(v.starts.size())];
    return Phrase(r, group[r.Below(group.size())], length, v.body) + "?";
}

std::string Answer(Random& r, size_t length) {
    const Words& v = Vocabulary();
    return Phrase(r, v.answers[r.Below(v.answers.size())], length, v.answers);
}

void PutText(std::string& out, const std::string& t) {
    // The length takes one byte, so a text may have at most 255: 256 would be written as 0.
    out += static_cast<char>(static_cast<unsigned char>(t.size()));
    out += t;
}

} // namespace

Input Generate(const std::string& name, int levels, int perLevel, bool worst) {
    Input db;
    db.name = name;
    db.levelCount = perLevel;
    // The seed depends on worst alone, so a smaller input of the same kind begins with the same
    // questions as a larger one.
    Random r(worst ? 0x5EED0255 : 0x5EED0060);
    const Words& v = Vocabulary();
    std::string blocks;
    int32_t positions[LevelCount];
    size_t questionBytes = 0, answerBytes = 0, answers = 0;
    for (int level = 1; level <= LevelCount; ++level) {
        // Positions count from the start of the image, hence the header and the 16 bytes of table
        // that will precede the blocks.
        positions[level - 1] = static_cast<int32_t>(DatabaseHeaderSize + 16 + blocks.size());
        const int n = level <= levels ? perLevel : 0;
        // Low byte first: 400 is 0x0190 and gives 0x90, 0x01. Levels past the filled ones still
        // get a count, of 0.
        blocks += static_cast<char>(n & 0xFF);
        blocks += static_cast<char>(n >> 8);
        for (int i = 0; i < n; ++i) {
            std::string t[Question::FieldCount];
            if (worst) {
                // Phrase reaches at least 255 bytes and substr cuts the excess, the question mark
                // included. The category, field 8, is filled from the answer words here too.
                for (int f = 0; f < Question::FieldCount; ++f)
                    t[f] = (f == 0 ? QuestionTexts(r, 255) : Answer(r, 255)).substr(0, 255);
            } else {
                t[0] = QuestionTexts(r, 38 + r.Below(36));
                t[1] = Answer(r, 2 + r.Below(21));
                for (int f = 2; f <= 4; ++f)
                    t[f] = Answer(r, 2 + r.Below(21));
                // The last three wrong answers are optional, and often left out.
                static constexpr size_t kPercent[3] = {50, 35, 20};
                // Each field is drawn separately, so 7 can be filled while 5 is empty; on average
                // 0.50 + 0.35 + 0.20 = 1.05 of the three are present.
                for (int f = 5; f <= 7; ++f)
                    if (r.Below(100) < kPercent[f - 5])
                        t[f] = Answer(r, 2 + r.Below(21));
                if (r.Below(10) != 0)
                    t[8] = v.categories[r.Below(v.categories.size())];
            }
            questionBytes += t[0].size();
            for (int f = 1; f <= 7; ++f)
                if (!t[f].empty()) {
                    answerBytes += t[f].size();
                    ++answers;
                }
            for (const std::string& text : t)
                PutText(blocks, text);
        }
        db.questions += n;
    }
    db.image.assign(DatabaseHeader, DatabaseHeaderSize);
    for (int32_t p : positions)
        for (int b = 0; b < 4; ++b)
            db.image += static_cast<char>((static_cast<uint32_t>(p) >> (8 * b)) & 0xFF);
    db.image += blocks;
    // Means per question and per non-empty answer, without length bytes or categories; an input
    // with no questions gives 0 instead of dividing by zero.
    db.questionBytes = db.questions ? double(questionBytes) / db.questions : 0;
    db.answerBytes = answers ? double(answerBytes) / double(answers) : 0;
    return db;
}

} // namespace bench
