// The checker over small databases, one finding each, and a clean one that reports nothing: the
// file itself (empty, foreign, cut short, a wrong position table, bytes after the end) and its
// questions (missing texts, the answer among the wrong ones, a wrong answer twice, the same
// question twice, blanks at the ends, over-long texts, categories the picker does not offer); and
// the same rules asked of one question about to be stored, against a database.
#include "support/dbimage.h"
#include "support/readdatabase.h"

#include "catalogue/catalogue.h"
#include "core/checks.h"
#include "core/database.h"
#include "core/databasefile.h"
#include "core/plural.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

using Levels = std::array<LevelTexts, 4>;

// A question that passes every check: its texts differ and its category is the picker's.
QuestionTexts clean(const std::string& question, const std::string& category = "Sport") {
    // The order is the field order that the numbers below refer to: 0 is the question, 1 the right
    // answer, 2 to 7 the wrong answers 1 to 6, and 8 the category. Besides the question, the
    // default texts take 74 bytes in a file with their length bytes, so a question as short as
    // "A?" takes 77.
    return {question,    "Odgovor",   "Netacan 1", "Netacan 2", "Netacan 3",
            "Netacan 4", "Netacan 5", "Netacan 6", category};
}

// The question is taken by value, so the caller's one stays as it was and calls can be nested to
// change several fields: with(with(clean("A?"), 5, ""), 6, "") empties wrong answers 4 and 5.
QuestionTexts with(QuestionTexts q, int field, const std::string& text) {
    q[static_cast<size_t>(field)] = text;
    return q;
}

// The size is passed along because an image is binary: its position table and counts contain zero
// bytes, at which a plain C string would end.
QByteArray bytes(const std::string& s) {
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

// Tests damage the result by byte offset. The header takes 37 bytes and the four positions 16, so
// the blocks begin at byte 53; a block is a two-byte count followed by its questions.
QByteArray image(const Levels& levels) {
    return bytes(DatabaseImage(levels));
}

// "check level row field" for each finding, with " =level:row" for the first of a same pair.
QStringList describe(const Findings& findings) {
    // The list keeps the order of the findings, so comparing it with the expected one checks their
    // order as well as their content.
    QStringList out;
    for (const Finding& f : findings) {
        // A finding about the file has level 0, or a level with row 0, and a negative field that
        // becomes "-". Blanks are taken out of field names, "netacan 3" becoming "netacan3", so
        // that a finding stays four words.
        QString s =
            QStringLiteral("%1 %2 %3 %4")
                .arg(QLatin1String(checkName(f.check)))
                .arg(f.level)
                .arg(f.row)
                .arg(f.field < 0 ? QStringLiteral("-")
                                 : QString::fromLatin1(catalogue::fieldName(f.field)).remove(u' '));
        // Levels count from 1, so 0 here means that the finding has no second place to name.
        if (f.otherLevel)
            s += QStringLiteral(" =%1:%2").arg(f.otherLevel).arg(f.otherRow);
        out << s;
    }
    // A clean database gives an empty list, which is what the rows with an empty QStringList
    // expect.
    return out;
}

// The caller passes in the database because the tests go on using it after the check: for the
// counts of what could be read, and for putting the findings into words.
Findings check(const QByteArray& file, ReadDatabase& db) {
    db.read(std::string_view(file.constData(), static_cast<size_t>(file.size())));
    return checkDatabase(db.file);
}

} // namespace

// Qt Test runs a slot such as findings() once for each row added by the slot named with _data
// after it. The object has no members, so no row depends on what an earlier one left behind.
class CheckerTests : public QObject {
    Q_OBJECT

private slots:
    void findings_data();
    void findings();
    void findingsInWords_data();
    void findingsInWords();
    void cutFileSaysHowMuchIsReadable();
    void largeDatabaseFindingsInOrder();
    void sameTextKeyFoldsCaseAndBlanks();
    void entryWarnings_data();
    void entryWarnings();
};

void CheckerTests::findings_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("expected");

    // The one question of level II has an empty category, so the row "clean" also shows that a
    // category may be left out.
    const Levels two{LevelTexts{clean("Glavni grad Srbije?"), clean("Najduza reka?")},
                     LevelTexts{clean("Koliko je 2 + 2?", "")},
                     {},
                     {}};
    QTest::newRow("clean") << image(two) << QStringList{};
    // Four levels with a count of 0 are a valid file of 61 bytes: header, table and four two-byte
    // counts. The next row, a file of no bytes at all, is not a database.
    QTest::newRow("empty database") << image({}) << QStringList{};

    // The file itself.
    QTest::newRow("0 bytes") << QByteArray() << QStringList{"nije-baza 0 0 -"};
    QByteArray foreign = image(two);
    // Four bytes are replaced by four, so the size and all the offsets stay as they were and the
    // header alone makes the file foreign.
    foreign.replace(16, 4, "user");
    QTest::newRow("foreign header") << foreign << QStringList{"nije-baza 0 0 -"};
    // 45 bytes hold the 37 of the header and two of the four positions. The header is whole, so
    // the file counts as cut short and not as foreign.
    QTest::newRow("ends in the table")
        << image(two).left(45) << QStringList{"prekinuta-datoteka 0 0 -"};
    // Cut inside level II's only question: level I is still read and checked.
    QByteArray cut = image({LevelTexts{with(clean("A?"), 1, "")}, LevelTexts{clean("B?")}, {}, {}});
    // The 12 bytes are the empty counts of levels III and IV, 4 bytes, and the last 8 of the
    // question "B?": its category, which takes 6, and the end of wrong answer 6. The finding about
    // the file comes before the one about level I's missing answer.
    cut.chop(12);
    QTest::newRow("cut inside level II")
        << cut << QStringList{"prekinuta-datoteka 2 0 -", "nedostaje-tekst 1 1 odgovor"};
    // Ends right after level II's block: levels III and IV have not even a count.
    QByteArray shortFile = image(two);
    // The 4 bytes are the counts of levels III and IV. Level II is whole, so the finding names
    // level III, the first one that cannot be read.
    shortFile.chop(4);
    QTest::newRow("ends after level II") << shortFile << QStringList{"prekinuta-datoteka 3 0 -"};
    QByteArray table = image(two);
    // Byte 41 is the low byte of the second position, after the 37 bytes of the header and the 4
    // of level I's position. The position is 237 and becomes 238, so nothing carries into the next
    // byte.
    table[41] = char(table[41] + 1); // level II's position
    QTest::newRow("wrong position") << table << QStringList{"tabela-polozaja 2 0 -"};
    QTest::newRow("bytes after the end")
        << image(two) + QByteArray("xyz") << QStringList{"visak-bajtova 0 0 -"};

    // The questions.
    QTest::newRow("missing answer and wrong answer 3")
        << image({LevelTexts{clean("A?"), with(with(clean("B?"), 1, ""), 4, "")}, {}, {}, {}})
        << QStringList{"nedostaje-tekst 1 2 odgovor", "nedostaje-tekst 1 2 netacan3"};
    // Only level IV has a question, so the finding also shows that the level is counted from 1 and
    // the row within its own level.
    QTest::newRow("missing question")
        << image(Levels{LevelTexts{}, {}, {}, LevelTexts{with(clean("A?"), 0, "")}})
        << QStringList{"nedostaje-tekst 4 1 pitanje"};
    // Wrong answers 4 to 6 may be empty, even with a later one filled in, as wrong answer 6 is
    // here. The answer and wrong answers 1 to 3 may not.
    QTest::newRow("optional answers left out")
        << image({LevelTexts{with(with(clean("A?"), 5, ""), 6, "")}, {}, {}, {}}) << QStringList{};
    // The finding stands at the wrong answer that equals the right one, field 3, and not at the
    // right answer.
    QTest::newRow("answer among the wrong ones, case and blanks aside")
        << image({LevelTexts{with(with(clean("A?"), 1, "Novi Sad"), 3, "novi  SAD")}, {}, {}, {}})
        << QStringList{"odgovor-medju-netacnim 1 1 netacan2"};
    // Fields 2 and 7 hold the same answer, and the later one, wrong answer 6, is reported, once
    // for the pair.
    QTest::newRow("wrong answer twice")
        << image(Levels{LevelTexts{},
                        LevelTexts{clean("A?"), with(with(clean("B?"), 2, "Nis"), 7, "NIS")},
                        {},
                        {}})
        << QStringList{"ponovljen-netacan 2 2 netacan6"};
    // Three empty texts are equal to each other, so a comparison that did not pass over empty ones
    // would report repeated answers here.
    QTest::newRow("empty optional answers are not the same answer twice")
        << image({LevelTexts{with(with(with(clean("A?"), 5, ""), 6, ""), 7, "")}, {}, {}, {}})
        << QStringList{};
    // The later question of a pair gets the finding and points back to the earlier one. Row 3 has
    // blanks at its ends as well, which do not hide the repetition and are reported on their own.
    QTest::newRow("same question in one level")
        << image({LevelTexts{clean("Glavni grad?"), clean("Drugo?"), clean(" glavni   GRAD? ")},
                  {},
                  {},
                  {}})
        << QStringList{"isto-pitanje 1 3 pitanje =1:1", "razmak-na-kraju 1 3 pitanje"};
    // Questions are compared over the whole database, not level by level: row 2 of level III is
    // found to repeat row 1 of level I.
    QTest::newRow("same question across levels")
        << image({LevelTexts{clean("Ko je napisao Na Drini cuprija?")},
                  {},
                  LevelTexts{clean("Drugo?"), clean("KO JE NAPISAO NA DRINI CUPRIJA?")},
                  {}})
        << QStringList{"isto-pitanje 3 2 pitanje =1:1"};
    // Š/š (\x8A/\x9A) and Č/č (\xC8/\xE8) are folded as a-z are; č and ć (\xE6) stay apart.
    QTest::newRow("Windows-1250 letters folded") << image({LevelTexts{clean("\x8A"
                                                                            "ta je \xC8"
                                                                            "a\xE8"
                                                                            "ak?"),
                                                                      clean("\xE8"
                                                                            "ip?")},
                                                           LevelTexts{clean("\x9A"
                                                                            "TA JE \xE8"
                                                                            "A\xC8"
                                                                            "AK?"),
                                                                      clean("\xE6"
                                                                            "ip?")},
                                                           {},
                                                           {}})
                                                 << QStringList{"isto-pitanje 2 1 pitanje =1:1"};
    // The capital and small letter are the bytes 8E and 9E, too far apart for ASCII folding. The
    // literals are split after them because a hexadecimal escape takes in any hexadecimal digit
    // that follows, and the next letter, a or A, is one.
    QTest::newRow("answer among the wrong ones, Windows-1250 letters folded")
        << image({LevelTexts{with(with(clean("A?"), 1,
                                       "\x8E"
                                       "abljak"),
                                  2,
                                  "\x9E"
                                  "ABLJAK")},
                  {},
                  {},
                  {}})
        << QStringList{"odgovor-medju-netacnim 1 1 netacan1"};
    // A tab at the start counts as a blank. The category "Sport " gets two findings, since it is
    // compared with the offered ones exactly and its blank makes it a different text.
    QTest::newRow("blanks at the ends")
        << image({LevelTexts{with(with(clean("A?"), 2, "\tNis"), 8, "Sport ")}, {}, {}, {}})
        << QStringList{"razmak-na-kraju 1 1 netacan1", "razmak-na-kraju 1 1 kategorija",
                       "nepoznata-kategorija 1 1 kategorija"};
    // The limits are 254 bytes for the question, here 253 letters and the question mark, and 60
    // for an answer. Texts of exactly that length pass.
    QTest::newRow("texts at the dialog's limits")
        << image({LevelTexts{with(with(clean(std::string(253, 'q') + "?"), 1, std::string(60, 'a')),
                                  7, std::string(60, 'b'))},
                  {},
                  {},
                  {}})
        << QStringList{};
    // The question and the answer are over by one byte. Wrong answer 6 has 255, the most that the
    // one length byte before a text can express.
    QTest::newRow("texts over the dialog's limits")
        << image({LevelTexts{with(with(clean(std::string(254, 'q') + "?"), 1, std::string(61, 'a')),
                                  7, std::string(255, 'b'))},
                  {},
                  {},
                  {}})
        << QStringList{"predug-tekst 1 1 pitanje", "predug-tekst 1 1 odgovor",
                       "predug-tekst 1 1 netacan6"};
    // The length 3 keeps the NUL inside the question, where a string made from the literal alone
    // would end after the A. The byte 7F counts as a control character too, though it lies above
    // the printable ASCII characters.
    QTest::newRow("control characters, but not a tab")
        << image({LevelTexts{with(with(clean(std::string("A\0?", 3)), 2, "Ne\x1B"), 3,
                                  "Tab\tje dozvoljen"),
                             with(clean("B?"), 7, "\x7F")},
                  {},
                  {},
                  {}})
        << QStringList{"kontrolni-znak 1 1 pitanje", "kontrolni-znak 1 1 netacan1",
                       "kontrolni-znak 1 2 netacan6"};
    // A text in two lines is what the import refuses: named, not taken for a control character.
    QTest::newRow("line breaks")
        << image({LevelTexts{with(clean("Prvi\nred?"), 2, "Ne\r\n"), clean("B?")}, {}, {}, {}})
        << QStringList{"vise-redova 1 1 pitanje", "vise-redova 1 1 netacan1"};
    // An empty category passes, as do two of the offered ones, one of them with a Windows-1250
    // letter. "sport" does not: categories are compared with their case, unlike questions and
    // answers.
    QTest::newRow("categories") << image({LevelTexts{clean("A?", ""),
                                                     clean("B?", "Knji\x9E"
                                                                 "evnost"),
                                                     clean("C?", "Kultura (O. Obrazovanje)"),
                                                     clean("D?", "sport"), clean("E?", "Nauka")},
                                          {},
                                          {},
                                          {}})
                                << QStringList{"nepoznata-kategorija 1 4 kategorija",
                                               "nepoznata-kategorija 1 5 kategorija"};
}

void CheckerTests::findings() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, expected);
    ReadDatabase db;
    const Findings found = check(file, db);
    QCOMPARE(describe(found), expected);
    // Reached when the findings are the expected ones, since QCOMPARE leaves the slot on a
    // mismatch. It makes sure that the catalogue has words for each kind of finding that the rows
    // bring up.
    for (const Finding& f : found)
        QVERIFY2(!catalogue::describe(f, db).empty(), checkName(f.check));
}

void CheckerTests::cutFileSaysHowMuchIsReadable() {
    // Level I whole (two questions), level II cut inside its second question.
    const Levels levels{
        LevelTexts{clean("A?"), clean("B?")}, LevelTexts{clean("C?"), clean("D?")}, {}, {}};
    const std::string whole = DatabaseImage(levels);
    // The 4 bytes are the empty counts of levels III and IV. The other 10 come off the end of
    // level II's second question, which leaves 67 of its 77 bytes.
    const QByteArray cut = bytes(whole.substr(0, whole.size() - 4 - 10));
    ReadDatabase db;
    const Findings found = check(cut, db);
    // The message below is made from found[0], so a list of any other size has to end the test
    // here.
    QCOMPARE(found.size(), size_t(1));
    QCOMPARE(db.count(1), 2);
    // The file still announces two questions in level II. The cut one is not counted and its first
    // texts are not kept as half a question.
    QCOMPARE(db.count(2), 1);
    QVERIFY(!db.complete());
    // The readable part ends with level II's first question.
    auto size = [](const QuestionTexts& q) {
        // A text takes its length byte and its own bytes, so an empty one still takes 1.
        size_t n = 0;
        for (const std::string& t : q)
            n += 1 + t.size();
        return n;
    };
    // The sum is 53 + 2 + 77 + 77 + 2 + 77 = 288, and the cut file has 355 bytes. The 67 bytes
    // left of the broken question belong to the file but not to its readable part.
    const size_t readable =
        53 + 2 + size(levels[0][0]) + size(levels[0][1]) + 2 + size(levels[1][0]);
    const std::string message = catalogue::describe(found[0], db);
    QVERIFY2(message.find("najavljeno 2 pitanja, procitano 1") != std::string::npos,
             message.c_str());
    QVERIFY2(message.find("prvih " + std::to_string(readable) + " od " +
                          std::to_string(cut.size())) != std::string::npos,
             message.c_str());
}

// What each finding says, word for word, as the tool prints it: about the file (with the numbers
// of its bytes) and about a question (with its texts quoted, the first 40 bytes of a long one).
void CheckerTests::findingsInWords_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QStringList>("said");

    // Positions in the expected sentences are worked out from the questions with this, so they
    // follow when a text of the fixture changes.
    const auto bytesOf = [](const QuestionTexts& q) {
        qsizetype n = 0;
        for (const std::string& t : q)
            n += 1 + static_cast<qsizetype>(t.size());
        return n;
    };
    const Levels two{LevelTexts{clean("Glavni grad Srbije?"), clean("Najduza reka?")},
                     LevelTexts{clean("Koliko je 2 + 2?")},
                     {},
                     {}};
    const QByteArray whole = image(two);

    QTest::newRow("0 bytes") << QByteArray()
                             << QStringList{
                                    "datoteka je prazna (0 bajtova): u njoj nema baze pitanja"};
    // The sentence gives the size of the whole file, 334 bytes here, which the replacement leaves
    // unchanged.
    QByteArray foreign = whole;
    foreign.replace(16, 4, "user");
    QTest::newRow("foreign header")
        << foreign
        << QStringList{"datoteka nije baza pitanja (ne pocinje zaglavljem baze): nista od njenih " +
                       QString::fromStdString(counted(whole.size(), "bajt", "bajta", "bajtova")) +
                       " se ne moze procitati"};
    QTest::newRow("ends in the table")
        << whole.left(45)
        << QStringList{"datoteka se zavrsava u tabeli polozaja (45 od najmanje 61 bajt): sva "
                       "cetiri nivoa su prazna"};
    const QuestionTexts first = clean("A?");
    QByteArray cut = image({LevelTexts{first}, LevelTexts{clean("B?")}, {}, {}});
    // With a first question of 77 bytes the readable part is 53 + 2 + 77 + 2 = 134 of 203 bytes.
    // Level II's own count is part of it, though none of its questions is.
    cut.chop(12);
    QTest::newRow("cut inside level II")
        << cut
        << QStringList{
               "nivo II je prekinut: najavljeno 1 pitanje, procitano 0; citljivo je prvih " +
               QString::number(53 + 2 + bytesOf(first) + 2) + " od " +
               QString::fromStdString(counted(cut.size(), "bajt", "bajta", "bajtova")) +
               " datoteke, a nivoi posle njega su prazni"};
    QByteArray cutLast = image(Levels{LevelTexts{}, {}, {}, LevelTexts{first, clean("B?")}});
    // The 3 bytes come out of the last category. The readable part is 53 + 8 + 77 = 138 of 212
    // bytes, and since no level follows IV, the sentence ends without the words about empty levels
    // after it.
    cutLast.chop(3);
    QTest::newRow("cut inside level IV")
        << cutLast
        << QStringList{
               "nivo IV je prekinut: najavljeno 2 pitanja, procitano 1; citljivo je prvih " +
               QString::number(53 + 2 * 4 + bytesOf(first)) + " od " +
               QString::fromStdString(counted(cutLast.size(), "bajt", "bajta", "bajtova")) +
               " datoteke"};
    QTest::newRow("ends after level II")
        << whole.left(whole.size() - 4)
        << QStringList{"datoteka se zavrsava pre nivoa III: od njega do kraja nema ni broja "
                       "pitanja, pa se ti nivoi citaju kao prazni"};
    QByteArray table = whole;
    table[41] = char(table[41] + 1); // level II's position
    // Level II starts after level I's count and two questions: 53 + 2 + 94 + 88 = 237. The table
    // says 238, and the sentence must give both numbers, the table's first.
    const qsizetype levelTwo = 53 + 2 + bytesOf(two[0][0]) + bytesOf(two[0][1]);
    QTest::newRow("wrong position")
        << table
        << QStringList{"tabela polozaja kaze da nivo II pocinje na bajtu " +
                       QString::number(levelTwo + 1) + ", a on pocinje na bajtu " +
                       QString::number(levelTwo)};
    QTest::newRow("bytes after the end")
        << whole + QByteArray("xyz")
        << QStringList{"posle nivoa IV ima jos 3 bajta koji ne pripadaju nijednom pitanju "
                       "(urednik ih ne cita)"};

    // Puts the question at level I, row 1. The sentences expected below do not name that place;
    // they speak of the field and its text.
    const auto one = [](const QuestionTexts& q) { return image({LevelTexts{q}, {}, {}, {}}); };
    QTest::newRow("missing answer")
        << one(with(clean("A?"), 1, "")) << QStringList{"nedostaje odgovor"};
    QTest::newRow("too long") << one(clean(std::string(255, 'q')))
                              << QStringList{"pitanje ima 255 znakova, a dijalog za unos prima "
                                             "najvise 254"};
    // Counts agree with their nouns, as uvezi says them too.
    QTest::newRow("too long by one, 61 characters")
        << one(with(clean("A?"), 1, std::string(61, 'o')))
        << QStringList{"odgovor ima 61 znak, a dijalog za unos prima najvise 60"};
    // Together with the rows before it this covers the three forms of the noun: 61 znak, 62 znaka,
    // 255 znakova.
    QTest::newRow("too long, 62 characters")
        << one(with(clean("A?"), 3, std::string(62, 'n')))
        << QStringList{"netacan 2 ima 62 znaka, a dijalog za unos prima najvise 60"};
    // The text has 50 bytes, and the 40 that are quoted are the blank and 39 letters. The blank
    // has to stay inside the quotes, because it is what the finding is about.
    QTest::newRow("blanks, a long text quoted in part")
        << one(with(clean("A?"), 2, " " + std::string(49, 'x')))
        << QStringList{"netacan 1 \" " + QString(39, 'x') +
                       "...\" pocinje ili se zavrsava razmakom"};
    // Places in a text are counted from 1: five characters stand before the NUL, so it is the 6th.
    // The length 7 is given so that the string does not end there.
    QTest::newRow("NUL in a text")
        << one(clean(std::string("Ko je\0?", 7)))
        << QStringList{"pitanje ima kontrolni znak 0x00 (NUL) na 6. mestu, a takav znak se u "
                       "dijalogu za unos ne moze uneti"};
    QTest::newRow("a line break") << one(with(clean("A?"), 1, "Beo\ngrad"))
                                  << QStringList{
                                         "odgovor je u vise redova: tekst mora biti u jednom redu"};
    QTest::newRow("unknown category")
        << one(clean("A?", "Nauka"))
        << QStringList{"kategorija \"Nauka\" nije nijedna od deset koje urednik nudi"};
    QTest::newRow("answer among the wrong ones")
        << one(with(clean("A?"), 3, "Odgovor"))
        << QStringList{"tacan odgovor \"Odgovor\" je i netacan 2"};
    QTest::newRow("wrong answer twice")
        << one(with(clean("A?"), 7, "Netacan 1"))
        << QStringList{"netacan 6 \"Netacan 1\" je isti kao netacan 1"};
    // The words quote the later question as it is written, in capitals, and name the place of the
    // earlier one.
    QTest::newRow("same question")
        << image({LevelTexts{clean("Glavni grad?")}, {}, LevelTexts{clean("GLAVNI GRAD?")}, {}})
        << QStringList{"isto pitanje kao nivo I, pitanje 1: \"GLAVNI GRAD?\""};
}

void CheckerTests::findingsInWords() {
    QFETCH(QByteArray, file);
    QFETCH(QStringList, said);
    ReadDatabase db;
    QStringList words;
    // The sentences are made with the same database that the findings came from, since a finding
    // gives places by level, row and field.
    for (const Finding& f : check(file, db))
        words << QString::fromStdString(catalogue::describe(f, db));
    QCOMPARE(words, said);
}

void CheckerTests::largeDatabaseFindingsInOrder() {
    // Large enough to be read and checked on two threads: four levels of 2,500 questions, each
    // text of its own, and a few findings planted in every level, so that the findings of each
    // thread's levels, and the same questions found across them, must come in place order.
    Levels levels;
    // With the filler a question takes over 200 bytes, which makes the file larger than 2 million
    // bytes, while the longest question text, 166 bytes, stays under the limit of 254.
    const std::string filler(150, 'x');
    for (int l = 0; l < 4; ++l)
        for (int i = 0; i < 2500; ++i) {
            // The level and the index go into the question and its answers, so before the planting
            // below no two questions are the same and no answer repeats within one.
            const std::string id = std::to_string(l) + "-" + std::to_string(i);
            levels[static_cast<size_t>(l)].push_back({"Pitanje " + id + " " + filler + "?",
                                                      "Odgovor " + id, "A " + id, "B " + id,
                                                      "C " + id, "D " + id, "", "", "Sport"});
        }
    // Rows count from 1 here, as in the findings, so at(1, 7) is the text "Pitanje 0-6". The
    // return type has to be a reference: a copy would take the assignments below and leave the
    // levels unchanged.
    auto at = [&](int level, int row) -> QuestionTexts& {
        return levels[static_cast<size_t>(level - 1)][static_cast<size_t>(row - 1)];
    };
    // Both this question and the one at 3:10 must be reported as the same as 1:7, the first place
    // of the text, and not as the same as each other. The blank in front adds a finding of its
    // own.
    at(4, 2500)[0] = " " + at(1, 7)[0]; // the same as level I's, blank and all
    at(3, 10)[0] = at(1, 7)[0];         // and once more, earlier
    at(2, 1)[1] = "";                   // missing answer
    at(4, 3)[8] = "Nauka";              // a category beyond the picker's
    at(3, 2400)[4] = at(3, 2400)[3];    // a wrong answer twice
    at(2, 2000)[0] = at(2, 5)[0];       // the same question in one level
    // Level I's row 8 and these two begin and end alike but differ in the middle: not the same.
    at(1, 2)[0] = "Pitanje 0-7 " + std::string(75, 'x') + "z" + std::string(74, 'x') + "?";
    // The three texts have the same length, the same first 86 bytes and the same last 75. They
    // differ at the 75th and 76th letters of the filler, so a comparison by length and ends alone
    // would take them for one question.
    at(4, 100)[0] = "Pitanje 0-7 " + std::string(74, 'x') + "w" + std::string(75, 'x') + "?";
    const QStringList expected{
        "nedostaje-tekst 2 1 odgovor",         "isto-pitanje 2 2000 pitanje =2:5",
        "isto-pitanje 3 10 pitanje =1:7",      "ponovljen-netacan 3 2400 netacan3",
        "nepoznata-kategorija 4 3 kategorija", "isto-pitanje 4 2500 pitanje =1:7",
        "razmak-na-kraju 4 2500 pitanje",
    };
    const QByteArray file = image(levels);
    // Guards the fixture: if its texts were shortened, the test could still pass but on a file too
    // small for what it is meant to try.
    QVERIFY(file.size() > (1 << 20));
    ReadDatabase db;
    QCOMPARE(describe(check(file, db)), expected);
    QVERIFY(db.complete());

    // A position table that is off makes the blocks be read one after the other: the same
    // findings, after the table's.
    QByteArray offTable = file;
    // The low byte of level III's position, byte 45 of the file, is raised by one. Even if it
    // wrapped from 255 to 0 the position would be wrong, which is what the test needs.
    offTable[DatabaseHeaderSize + 8] = char(offTable[DatabaseHeaderSize + 8] + 1); // level III
    ReadDatabase again;
    // A wrong table does not make the file unreadable: the finding about it comes first, and the
    // same seven follow in the same order.
    QCOMPARE(describe(check(offTable, again)), QStringList{"tabela-polozaja 3 0 -"} + expected);
}

void CheckerTests::sameTextKeyFoldsCaseAndBlanks() {
    // Windows-1250 bytes: š Š, č Č, ć Ć, ž Ž, đ Đ, and ß, which has no capital of its own.
    QCOMPARE(sameTextKey("  Koji\t grad  je ? "), std::string("KOJI GRAD JE ?"));
    // A tab counts as a blank, a run of blanks becomes one and those at the ends go, but the blank
    // before the question mark stays. The two texts compared here differ in the case of letters
    // both inside and outside ASCII.
    QCOMPARE(sameTextKey("\x9A"
                         "ta je \xC8"
                         "a\xE8"
                         "ak?"),
             sameTextKey("\x8A"
                         "TA JE \xC8"
                         "A\xC8"
                         "AK?"));
    // Each of the five letters gets its own capital, so letters that differ by their mark alone do
    // not fall together.
    QCOMPARE(sameTextKey("\x9A\xE8\xE6\x9E\xF0"), std::string("\x8A\xC8\xC6\x8E\xD0"));
    QCOMPARE(sameTextKey("\xDF"), std::string("\xDF"));
    // A text of blanks has an empty key, the same as an empty text, so code that compares keys has
    // to pass over empty ones.
    QCOMPARE(sameTextKey("   "), std::string());
    QVERIFY(sameText(" \x9A"
                     "ta je \xC8"
                     "a\xE8"
                     "ak?",
                     "\x8A"
                     "TA  JE \xC8"
                     "A\xC8"
                     "AK?"));
    QVERIFY(!sameText("\xE8"
                      "a",
                      "\xE6"
                      "a")); // č and ć stay apart
}

// What the entry dialog asks about before it stores a question, against a database opened as the
// editor opens it (levels II to IV read only when looked at). "isto-pitanje =level:row" names
// where the same question first stands; the answers' findings name their field (and the field a
// wrong answer repeats).
void CheckerTests::entryWarnings_data() {
    // Here 0 means no record, while a real level and row count from 1.
    QTest::addColumn<int>("selfLevel"); // the record being changed; 0 for a new question
    QTest::addColumn<int>("selfRow");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QStringList>("expected");

    // Latin-1 turns a byte into the character of the same number and back again, so Windows-1250
    // bytes pass through the QStringList unchanged although they are not Latin-1 text.
    const auto texts = [](const QuestionTexts& q) {
        QStringList out;
        for (const std::string& t : q)
            out << QString::fromLatin1(bytes(t));
        return out;
    };
    QTest::newRow("clean") << 0 << 0 << texts(clean("Koliko je 2 + 2?")) << QStringList{};
    QTest::newRow("empty optional answers")
        << 0 << 0 << texts(with(with(with(clean("Novo?"), 5, ""), 6, ""), 7, "")) << QStringList{};
    QTest::newRow("the same question, case and blanks aside")
        << 0 << 0 << texts(clean(" KO JE napisao  na drini CUPRIJA? "))
        << QStringList{"isto-pitanje =2:1"};
    QTest::newRow("Windows-1250 letters folded") << 0 << 0
                                                 << texts(clean("\x9A"
                                                                "TA JE \xE8"
                                                                "A\xC8"
                                                                "AK?"))
                                                 << QStringList{"isto-pitanje =2:2"};
    QTest::newRow("c and its acute apart") << 0 << 0
                                           << texts(clean("\x8A"
                                                          "ta je \xC6"
                                                          "a\xE8"
                                                          "ak?"))
                                           << QStringList{};
    QTest::newRow("in the last level")
        << 0 << 0 << texts(clean("najvisa planina?")) << QStringList{"isto-pitanje =4:1"};
    QTest::newRow("where it first stands")
        << 0 << 0 << texts(clean("Najduza reka?")) << QStringList{"isto-pitanje =1:2"};
    // Level IV holds a question of two blanks, and its key equals that of the three typed here, so
    // the row fails if empty keys are compared.
    QTest::newRow("a question of blanks is no question to compare")
        << 0 << 0 << texts(clean("   ")) << QStringList{};
    // The record being changed is left out of the comparison; otherwise saving it without a change
    // to its question would warn about itself.
    QTest::newRow("a change that keeps its text")
        << 4 << 1 << texts(clean("Najvisa planina?")) << QStringList{};
    QTest::newRow("a change that keeps its text, which stands before")
        << 3 << 1 << texts(clean("Najduza reka?")) << QStringList{"isto-pitanje =1:2"};
    // Leaving out the record itself must not end the search: the text first stands at 1:2, which
    // is the record, and the next place, 3:1, is reported.
    QTest::newRow("a change that keeps its text, which stands after")
        << 1 << 2 << texts(clean("najduza reka?")) << QStringList{"isto-pitanje =3:1"};
    QTest::newRow("a change to another question's text")
        << 4 << 1 << texts(clean("Glavni grad Srbije?")) << QStringList{"isto-pitanje =1:1"};
    QTest::newRow("the answer among the wrong ones")
        << 0 << 0 << texts(with(with(clean("X?"), 1, "Novi Sad"), 3, " novi  SAD"))
        << QStringList{"odgovor-medju-netacnim netacan2"};
    QTest::newRow("a wrong answer twice")
        << 0 << 0 << texts(with(with(clean("X?"), 2, "Nis"), 4, "NIS"))
        << QStringList{"ponovljen-netacan netacan3=netacan1"};
    // The right answer equals wrong answer 6, and field 6, which is wrong answer 5, repeats wrong
    // answer 1. The expected order is the question first, then the right answer, then the wrong
    // ones.
    QTest::newRow("all three, the question first")
        << 0 << 0 << texts(with(with(clean("Najvisa planina?"), 1, "Netacan 6"), 6, "NETACAN 1"))
        << QStringList{"isto-pitanje =4:1", "odgovor-medju-netacnim netacan6",
                       "ponovljen-netacan netacan5=netacan1"};
}

void CheckerTests::entryWarnings() {
    QFETCH(int, selfLevel);
    QFETCH(int, selfRow);
    QFETCH(QStringList, typed);
    QFETCH(QStringList, expected);

    // Level III repeats a question of level I; level IV holds a question of blanks.
    const Levels levels{LevelTexts{clean("Glavni grad Srbije?"), clean("Najduza reka?")},
                        LevelTexts{clean("Ko je napisao Na Drini cuprija?"), clean("\x8A"
                                                                                   "ta je \xC8"
                                                                                   "a\xE8"
                                                                                   "ak?")},
                        LevelTexts{clean("Najduza reka?")},
                        LevelTexts{clean("Najvisa planina?"), clean("  ")}};
    // Declared before the database, so the directory is removed after it is gone and levels that
    // are read late still find their file.
    QTemporaryDir dir;
    const std::string path = (dir.path() + "/pitanja_user.dat").toStdString();
    WriteFile(path, DatabaseImage(levels));
    Database db;
    DatabaseFile dbFile(db);
    QVERIFY(dbFile.open(path).outcome == OpenResult::Outcome::Loaded);

    Question question;
    // Copies the question, the answer and the six wrong answers. The category, field 8, is left as
    // a new Question has it, and no expected warning concerns it.
    for (int f = 0; f < 8; ++f)
        question.field(f) = typed[f].toLatin1().toStdString();
    // Points at the record inside the list and not at a copy with the same text. Rows count from 1
    // and at() from 0, hence the subtraction; a new question has no record and passes null.
    const Question* self = selfLevel ? db.list(selfLevel).at(selfRow - 1) : nullptr;

    QStringList found;
    // The leading colons are needed: inside the class the plain name means this slot, which hides
    // the function under test.
    for (const Finding& f : ::entryWarnings(question, db, self)) {
        QString s = QLatin1String(checkName(f.check));
        if (f.check == Check::SameQuestion)
            s += QStringLiteral(" =%1:%2").arg(f.otherLevel).arg(f.otherRow);
        else
            s += u' ' + QString::fromLatin1(catalogue::fieldName(f.field)).remove(u' ');
        // A negative number means that there is no second field. For a repeated wrong answer it
        // names the earlier one, as in "netacan3=netacan1".
        if (f.otherField >= 0)
            s += u'=' + QString::fromLatin1(catalogue::fieldName(f.otherField)).remove(u' ');
        found << s;
    }
    QCOMPARE(found, expected);
}

// The tests need an application object but no window, so they run without a display. The moc
// output is included below because a class with Q_OBJECT that is defined in a source file has to
// be visible to the generated code.
QTEST_GUILESS_MAIN(CheckerTests)
#include "checks_tests.moc"
