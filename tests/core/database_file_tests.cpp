// The database file: its bytes, reading it back, damaged and foreign files, holding it.
#include "support/readdatabase.h"
#include "support/store_support.h"

#include "support/qtest_std.h"

#include "core/checks.h"
#include "core/plural.h"

#include <cstring>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace storetest;

namespace {

// A line of /proc/self/status in kB (VmRSS, VmHWM), or -1.
long StatusKb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    return -1;
}

// Starts the peak (VmHWM) again from the present size.
bool ResetPeak() {
    std::ofstream refs("/proc/self/clear_refs");
    refs << "5";
    refs.flush();
    return static_cast<bool>(refs);
}

// Opens the file in a child process, as a second copy of the program would (as an ordinary user
// when asked), and tells how it went: 0 the expected error with the full name, 1 opened, 2 another
// text, 3 another error, 10 could not give up root.
int OpenInChild(const std::string& name, OpenResult::Outcome failure, const std::string& expected,
                bool dropRoot) {
    const pid_t child = fork();
    if (child == -1)
        return -1;
    if (child == 0) {
        if (dropRoot && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(10);
        Database other;
        DatabaseFile otherFile(other);
        const OpenResult r = Open(otherFile, name);
        int code = 0;
        if (r.holdsFile())
            code = 1;
        else if (r.outcome != failure || catalogue::notice(r).kind != Notice::Kind::FileError)
            code = 3;
        else if (catalogue::notice(r).text != expected)
            code = 2;
        _exit(code);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// The empty database, written out by hand: header, positions 53/55/57/59, four counts of 0.
const std::string kEmptyDatabase = std::string("Lumora Kvizomat USER baza pitanja    ") +
                                   std::string("\x35\x00\x00\x00"
                                               "\x37\x00\x00\x00"
                                               "\x39\x00\x00\x00"
                                               "\x3B\x00\x00\x00"
                                               "\x00\x00\x00\x00\x00\x00\x00\x00",
                                               24);

std::string AllHighBytes() {
    std::string s;
    for (int b = 0x80; b <= 0xFF; ++b)
        s.push_back(static_cast<char>(b));
    return s;
}

// Questions with the texts that are easy to get wrong: empty, exactly 255 bytes, the upper half
// of the code page, and bytes that C strings would stop at.
Levels Tricky() {
    const std::string longest(255, 'x');
    const std::string high = AllHighBytes();
    const std::string withNul("a\0b", 3);
    return {
        {Q("", "", "", "", "", "", "", "", ""),
         Q(longest, high, withNul, "\xC8\xE8\x8A\x9A\x8E\x9E\xC6\xE6\xD0\xF0", "n3", "", "", "",
           "Geografija"),
         Q("treci", "o", "1", "2", "3", "4", "5", "6", longest)},
        {},
        {Q(high + high.substr(0, 127), "o", "1", "2", "3")},
        {Q("a", "b", "c", "d", "e"), Q("f", "g", "h", "i", "j", "k", "l", "m", "n")},
    };
}

// Walks a saved file from its first count and returns the offset of each level's count and the
// offset just past the level IV block.
struct Walk {
    size_t countAt[4];
    size_t end;
};
Walk WalkBlocks(const std::string& f) {
    Walk w{};
    size_t pos = 53;
    for (int l = 0; l < 4; ++l) {
        w.countAt[l] = pos;
        const unsigned n = static_cast<unsigned char>(f.at(pos)) |
                           (static_cast<unsigned char>(f.at(pos + 1)) << 8);
        pos += 2;
        for (unsigned q = 0; q < n * 9; ++q)
            pos += 1 + static_cast<unsigned char>(f.at(pos));
    }
    w.end = pos;
    return w;
}

int32_t Position(const std::string& f, int level) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(static_cast<unsigned char>(f.at(33 + 4 * level + i))) << (8 * i);
    return static_cast<int32_t>(v);
}

// Cuts of one file at each kind of boundary. The fixture: level I holds two questions, level II
// one, levels III and IV none.
struct Cut {
    const char* what;
    size_t length;          // bytes kept
    bool foreign;           // reported as not a database
    int damaged;            // reported as damaged: 0 no, 1 partly read, 2 its table disagrees
    std::vector<int> count; // questions loaded per level
};

// The file cut below: level I holds two questions, level II one, levels III and IV none.
struct CutFile {
    static Levels Fixture() {
        return {{Q("prvo", "da", "ne1", "ne2", "ne3", "", "", "", "k1"),
                 Q("drugo", "odgovor", "abc", "x", "y", "z", "", "", "k2")},
                {Q("trece", "o", "1", "2", "3")},
                {},
                {}};
    }
};

} // namespace

class DatabaseFileTests : public QObject {
    Q_OBJECT

private slots:
    void newDatabaseIsTheSixtyOneBytes() {
        QCOMPARE_EQ(kEmptyDatabase.size(), 61u);
        TempDir dir;
        const std::string name = dir.File("pitanja_user.dat");
        Told boxes;
        Database db;
        DatabaseFile dbFile(db);
        Open(dbFile, name);
        QCOMPARE_EQ(ReadBytes(name), kEmptyDatabase);
        QVERIFY(dbFile.isOpen());
        QVERIFY(!(db.isModified()));
        QVERIFY(dbFile.held());
        QCOMPARE_EQ(dbFile.held()->fileName(), name);
        for (int level = 1; level <= 4; ++level)
            QCOMPARE_EQ(db.list(level).count(), 0);
        QVERIFY(boxes.asked.empty());

        struct stat st;
        QCOMPARE_EQ(stat(name.c_str(), &st), 0);
        const mode_t mask = umask(0);
        umask(mask);
        QCOMPARE_EQ(st.st_mode & 0777, 0666 & ~mask);
    }

    void zeroByteFileGetsTheEmptyDatabase() {
        TempDir dir;
        const std::string name = dir.File("pitanja_user.dat");
        WriteBytes(name, "");
        Told boxes;
        Database db;
        DatabaseFile dbFile(db);
        Open(dbFile, name);
        QCOMPARE_EQ(ReadBytes(name), kEmptyDatabase);
        QVERIFY(dbFile.held());
        QVERIFY(!(db.isModified()));
        QVERIFY(!(dbFile.isForeign()));
        QVERIFY(boxes.asked.empty());
    }

    void roundTripKeepsEveryByteAndOrder() {
        TempDir dir;
        const std::string name = dir.File("baza.dat");
        Told boxes;
        {
            Database db;
            DatabaseFile dbFile(db);
            Open(dbFile, name);
            Fill(db, Tricky());
            db.markAsModified();
            QVERIFY(Save(dbFile));
            QVERIFY(!(db.isModified()));
            QVERIFY(dbFile.held()); // still held after saving
            dbFile.close();
            QVERIFY(!(dbFile.isOpen()));
            Open(dbFile, name);
            QCOMPARE_EQ(Contents(db), Tricky());
        }
        // The file is exactly the format's encoding of those questions.
        QCOMPARE_EQ(ReadBytes(name), Encode(Tricky()));
        QVERIFY(boxes.asked.empty());
    }

    void positionsAreTheOffsetsOfTheCounts() {
        TempDir dir;
        const std::string name = dir.File("baza.dat");
        Database db;
        DatabaseFile dbFile(db);
        Open(dbFile, name);
        Fill(db, Tricky());
        // An all-empty question takes nine bytes.
        db.list(2).add({"", "", "", "", "", "", "", "", ""});
        QVERIFY(Save(dbFile));

        const std::string f = ReadBytes(name);
        const Walk w = WalkBlocks(f);
        QCOMPARE_EQ(Position(f, 1), 53);
        for (int level = 1; level <= 4; ++level) {
            const TestTrace trace1(testsupport::TraceText() << level);
            QCOMPARE_EQ(static_cast<size_t>(Position(f, level)), w.countAt[level - 1]);
        }
        QCOMPARE_EQ(w.countAt[2] - w.countAt[1], 2u + 9u); // level II: count + one empty question
        QCOMPARE_EQ(f.size(), w.end);
    }

    // A damaged file is named when it is opened and loads as far as it can be read; its table is
    // never trusted to change what is loaded. The first save asks before it replaces it, and on
    // Yes keeps it, byte for byte, beside the new file under a dated name.
    void damagedFileIsNamedAndKeptAtTheFirstSave_data() {
        QTest::addColumn<std::string>("bytes");
        QTest::addColumn<std::string>("why");
        QTest::addColumn<Levels>("loaded");
        std::string nonsense = Encode(Tricky());
        for (size_t i = 37; i < 53; ++i)
            nonsense[i] = static_cast<char>(0xFF - i);
        const std::string kTable = " je ostecena: polozaji nivoa zapisani na njenom pocetku se ne "
                                   "slazu sa nivoima. Ucitani su nivoi kako stoje u datoteci.";
        QTest::newRow("position table of nonsense") << nonsense << kTable << Tricky();
        std::string shifted = Encode(Tricky());
        shifted[41] = static_cast<char>(shifted[41] + 1); // level II one byte later than it is
        QTest::newRow("position table one byte off") << shifted << kTable << Tricky();
        const std::string trailing("\x05tail of something else\x00\xFF", 25);
        QTest::newRow("bytes after level IV")
            << Encode(Tricky()) + trailing
            << std::string(" je ostecena: posle IV nivoa ima jos 25 bajtova, koji nisu ucitani.")
            << Tricky();
        const std::string full = Encode(Tricky());
        Levels firstTwo = Tricky();
        firstTwo[0].pop_back();
        firstTwo[1].clear();
        firstTwo[2].clear();
        firstTwo[3].clear();
        QTest::newRow("cut inside a level")
            << full.substr(0, WalkBlocks(full).countAt[1] - 3)
            << std::string(" je ostecena: ucitan je samo njen deo.") << firstTwo;
    }
    void damagedFileIsNamedAndKeptAtTheFirstSave() {
        QFETCH(std::string, bytes);
        QFETCH(std::string, why);
        QFETCH(Levels, loaded);
        TempDir dir;
        const std::string name = dir.File("pitanja_user.dat");
        WriteBytes(name, bytes);
        Told boxes;
        Database db;
        DatabaseFile dbFile(db);
        Open(dbFile, name);
        QCOMPARE_EQ(Contents(db), loaded);
        QVERIFY(dbFile.isDamaged());
        QCOMPARE_EQ(boxes.asked.size(), 1u);
        QCOMPARE_EQ(boxes.asked[0].kind, Notice::Kind::Warning);
        QCOMPARE_EQ(boxes.asked[0].caption, "Greska");
        QCOMPARE_EQ(boxes.asked[0].text, "Datoteka " + name + why);
        QCOMPARE_EQ(ReadBytes(name), bytes); // opening writes nothing

        // No: nothing written, the changes still to be saved.
        db.markAsModified();
        boxes.asked.clear();
        boxes.Answer(Told::No);
        QVERIFY(!Save(dbFile));
        QVERIFY(db.isModified());
        QCOMPARE_EQ(ReadBytes(name), bytes);
        QCOMPARE_EQ(boxes.asked.size(), 1u);
        QCOMPARE_EQ(boxes.asked[0].kind, Notice::Kind::Question);
        QCOMPARE_EQ(boxes.asked[0].caption, "Potvrda");
        const std::string question = boxes.asked[0].text;
        const std::string head = "Datoteka " + name +
                                 " je ostecena. Da li zelite da je zamenite bazom pitanja? "
                                 "Ostecena datoteka ce ostati sacuvana kao " +
                                 name + ".ostecena-";
        QCOMPARE_EQ(question.substr(0, head.size()), head);
        const auto keptName = [&](const std::string& asked) {
            return asked.substr(head.size() - name.size() - 10,
                                asked.size() - 1 - (head.size() - name.size() - 10));
        };
        QVERIFY(keptName(question).rfind(name + ".ostecena-", 0) == 0);
        QVERIFY(!std::filesystem::exists(keptName(question)));

        // Yes: the database is written, the damaged file kept beside it as it was, under the
        // name this question announced (a second later than the No's, it may differ from that).
        boxes.asked.clear();
        boxes.Answer(Told::Yes);
        QVERIFY(Save(dbFile));
        QCOMPARE_EQ(boxes.asked.size(), 1u);
        QCOMPARE_EQ(boxes.asked[0].text.substr(0, head.size()), head);
        const std::string kept = keptName(boxes.asked[0].text);
        QVERIFY(!db.isModified());
        QVERIFY(!dbFile.isDamaged());
        QCOMPARE_EQ(ReadBytes(name), Encode(loaded));
        QCOMPARE_EQ(ReadBytes(kept), bytes);
        QCOMPARE_EQ(boxes.asked.size(), 1u);

        // The next save asks nothing and keeps nothing more.
        boxes.asked.clear();
        QVERIFY(Save(dbFile));
        QVERIFY(boxes.asked.empty());
        QCOMPARE_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                                  std::filesystem::directory_iterator()),
                    2);
    }

    // The file object tells whether the bytes it read are still the file's: true after an open,
    // whichever way the levels are read, false once something that ignores the lock has written
    // to the file.
    void bytesReadAreToldFromAWriteBehindTheLock_data() {
        QTest::addColumn<int>("reading");
        QTest::newRow("level by level") << int(DatabaseFile::Reading::WhenNeeded);
        QTest::newRow("all at once") << int(DatabaseFile::Reading::AtOnce);
    }
    void bytesReadAreToldFromAWriteBehindTheLock() {
        QFETCH(int, reading);
        TempDir dir;
        const std::string name = dir.File("pitanja_user.dat");
        const std::string bytes = Encode(Tricky());
        WriteBytes(name, bytes);
        Database db;
        DatabaseFile dbFile(db);
        QVERIFY(!dbFile.bytesUnchangedSinceRead());
        QCOMPARE_EQ(dbFile.open(name, static_cast<DatabaseFile::Reading>(reading)).outcome,
                    OpenResult::Outcome::Loaded);
        QVERIFY(dbFile.bytesUnchangedSinceRead());
        QVERIFY(dbFile.bytesUnchangedSinceRead()); // asking changes nothing
        {
            std::ofstream behind(name, std::ios::binary | std::ios::app);
            behind << "x";
        }
        QVERIFY(!dbFile.bytesUnchangedSinceRead());
        dbFile.close();
        WriteBytes(name, bytes);
        dbFile.open(name, static_cast<DatabaseFile::Reading>(reading));
        QVERIFY(dbFile.bytesUnchangedSinceRead());
    }

    // A file whose position table points into a level that the file then cuts: the editor,
    // reading it by its table or whole, and the checker read the same whole questions from it
    // (none from before level II, the eleven whole ones of level II) and both call it cut; a save
    // after Yes writes those questions, not an empty database.
    void cutFileIsReadAlikeByTheEditorAndTheChecker_data() {
        QTest::addColumn<int>("reading");
        QTest::newRow("level by level") << int(DatabaseFile::Reading::WhenNeeded);
        QTest::newRow("all at once") << int(DatabaseFile::Reading::AtOnce);
    }
    void cutFileIsReadAlikeByTheEditorAndTheChecker() {
        QFETCH(int, reading);
        const std::string bytes = ReadBytes(std::string(KV_TEST_CASES) + "/cut-level-two.dat");
        QCOMPARE_EQ(bytes.size(), size_t{309});

        ReadDatabase checked(bytes);
        const std::vector<Finding> findings = checked.findings();
        QCOMPARE_EQ(findings.size(), size_t{1});
        QCOMPARE_EQ(findings[0].check, Check::EndsEarly);
        QCOMPARE_EQ(findings[0].level, 2);
        Levels expected(LevelCount);
        for (int level = 1; level <= LevelCount; ++level)
            for (int i = 0; i < checked.count(level); ++i) {
                QuestionTexts q;
                for (int f = 0; f < Question::FieldCount; ++f)
                    q.emplace_back(checked.list(level).at(i)->field(f).view());
                expected[static_cast<size_t>(level - 1)].push_back(q);
            }
        QCOMPARE_EQ(expected[1].size(), size_t{11});

        TempDir dir;
        const std::string name = dir.File("pitanja_user.dat");
        WriteBytes(name, bytes);
        Told boxes;
        Database db;
        DatabaseFile dbFile(db);
        const OpenResult opened = dbFile.open(name, static_cast<DatabaseFile::Reading>(reading));
        QCOMPARE_EQ(opened.outcome, OpenResult::Outcome::Damaged);
        QCOMPARE_EQ(catalogue::notice(opened).text,
                    "Datoteka " + name + " je ostecena: ucitan je samo njen deo.");
        QCOMPARE_EQ(Contents(db), expected);
        QVERIFY(dbFile.isDamaged());

        boxes.Answer(Told::Yes);
        QVERIFY(Save(dbFile));
        QCOMPARE_EQ(ReadBytes(name), Encode(expected));
    }

    // The checker's reading of a file's bytes takes no file: it reads the file the editor holds
    // locked, holds nothing after (a save has no file to write), leaves the file as it was, and a
    // second reading replaces the first rather than adding to it.
    void bytesReadWithoutTakingTheFile() {
        TempDir dir;
        const std::string name = dir.File("pitanja_user.dat");
        const std::string bytes = Encode(CutFile::Fixture());
        WriteBytes(name, bytes);
        Database held;
        DatabaseFile holder(held);
        QVERIFY(holder.open(name).holdsFile());

        ReadDatabase checked(ReadBytes(name));
        QCOMPARE_EQ(Contents(checked.db), Contents(held));
        QVERIFY(checked.findings().empty());
        QVERIFY(!checked.file.held());
        QCOMPARE_EQ(checked.file.save().reason, SaveResult::Reason::NoFile);
        checked.read(bytes);
        QCOMPARE_EQ(Contents(checked.db), Contents(held));
        QVERIFY(!checked.db.isModified());
        QCOMPARE_EQ(ReadBytes(name), bytes);
    }

    void keepsCompleteQuestionsAndReportsOnlyRealDamage() {
        const std::string full = Encode(CutFile::Fixture());
        const Walk w = WalkBlocks(full);
        const size_t q2 = 55 + 9 + 4 + 2 + 3 + 3 + 3 + 2; // level I, second question
        QCOMPARE_EQ(full.substr(q2, 6), "\x05"
                                        "drugo");
        const size_t q2Texts4 = q2 + 6 + 8 + 4 + 2; // after Pitanje, Odgovor, Netacno1, Netacno2
        const size_t endI = w.countAt[1], endII = w.countAt[2];
        QCOMPARE_EQ(endII, full.size() - 4); // levels III and IV are two empty counts

        const Cut cuts[] = {
            {"one byte of the header", 1, true, 0, {0, 0, 0, 0}},
            {"inside the header", 20, true, 0, {0, 0, 0, 0}},
            {"one byte short of the header", 36, true, 0, {0, 0, 0, 0}},
            {"the header alone", 37, false, 2, {0, 0, 0, 0}},
            {"inside the position table", 45, false, 2, {0, 0, 0, 0}},
            {"right after the position table", 53, false, 2, {0, 0, 0, 0}},
            {"inside the level I count", 54, false, 1, {0, 0, 0, 0}},
            {"after the level I count", 55, false, 1, {0, 0, 0, 0}},
            {"inside the first question's first text", 57, false, 1, {0, 0, 0, 0}},
            {"right before the second question", q2, false, 1, {1, 0, 0, 0}},
            {"after the second question's length byte", q2 + 1, false, 1, {1, 0, 0, 0}},
            {"inside the second question's first text", q2 + 3, false, 1, {1, 0, 0, 0}},
            {"between the second question's texts", q2Texts4, false, 1, {1, 0, 0, 0}},
            {"one byte short of level I's end", endI - 1, false, 1, {1, 0, 0, 0}},
            {"at the end of level I", endI, false, 2, {2, 0, 0, 0}},
            {"inside the level II count", endI + 1, false, 1, {2, 0, 0, 0}},
            {"inside level II's question", endI + 5, false, 1, {2, 0, 0, 0}},
            {"at the end of level II", endII, false, 2, {2, 1, 0, 0}},
            {"inside the level III count", endII + 1, false, 1, {2, 1, 0, 0}},
            {"at the end of level III", endII + 2, false, 0, {2, 1, 0, 0}},
            {"inside the level IV count", endII + 3, false, 1, {2, 1, 0, 0}},
            {"the whole file", full.size(), false, 0, {2, 1, 0, 0}},
        };

        TempDir dir;
        const std::string name = dir.File("baza.dat");
        for (const Cut& cut : cuts) {
            const TestTrace trace2(std::string(cut.what) + ", " + std::to_string(cut.length) +
                                   " bytes");
            const std::string bytes = full.substr(0, cut.length);
            WriteBytes(name, bytes);
            Told boxes;
            Database db;
            DatabaseFile dbFile(db);
            Open(dbFile, name);

            QVERIFY(dbFile.held());
            QVERIFY(dbFile.isOpen());
            QVERIFY(!(db.isModified()));
            QCOMPARE_EQ(dbFile.isForeign(), cut.foreign);
            const Levels got = Contents(db);
            const Levels whole = CutFile::Fixture();
            for (size_t l = 0; l < 4; ++l) {
                {
                    const TestTrace trace3(testsupport::TraceText() << "level " << l + 1);
                    QCOMPARE_EQ(got[l].size(), static_cast<size_t>(cut.count[l]));
                }
                for (size_t i = 0; i < got[l].size(); ++i)
                    QCOMPARE_EQ(got[l][i],
                                whole[l][i]); // whole questions only, never made-up texts
            }
            if (cut.foreign || cut.damaged) {
                QCOMPARE_EQ(boxes.asked.size(), 1u);
                QCOMPARE_EQ(boxes.asked[0].caption, "Greska");
                QCOMPARE_EQ(boxes.asked[0].kind, Notice::Kind::Warning);
                QCOMPARE_EQ(boxes.asked[0].text,
                            cut.foreign ? "Datoteka " + name +
                                              " nije baza pitanja. Nista iz nje nije ucitano."
                            : cut.damaged == 1
                                ? "Datoteka " + name + " je ostecena: ucitan je samo njen deo."
                                : "Datoteka " + name +
                                      " je ostecena: polozaji nivoa zapisani na njenom pocetku "
                                      "se ne slazu sa nivoima. Ucitani su nivoi kako stoje u "
                                      "datoteci.");
                QVERIFY(dbFile.isDamaged() != cut.foreign);
            } else {
                QVERIFY(boxes.asked.empty());
            }
            QCOMPARE_EQ(ReadBytes(name), bytes); // opening never writes into an existing file
        }
    }

    // A header that differs in one byte makes a foreign file: it is left alone, and replacing it is
    // the user's choice at the first save.
    void foreignFileIsLeftAloneUntilTheUserAgreesToReplaceIt() {
        TempDir dir;
        const std::string name = dir.File("pitanja_user.dat");
        std::string foreign = Encode(Tricky());
        std::memcpy(&foreign[16], "user", 4);
        WriteBytes(name, foreign);

        Told boxes;
        Database db;
        DatabaseFile dbFile(db);
        Open(dbFile, name);
        QVERIFY(dbFile.isForeign());
        QVERIFY(dbFile.isOpen());
        QVERIFY(!(db.isModified()));
        QVERIFY(dbFile.held());
        QCOMPARE_EQ(Contents(db), Levels(4));
        QCOMPARE_EQ(boxes.asked.size(), 1u);
        QCOMPARE_EQ(boxes.asked[0].text,
                    "Datoteka " + name + " nije baza pitanja. Nista iz nje nije ucitano.");
        QCOMPARE_EQ(ReadBytes(name), foreign);

        db.list(1).add({"nova", "o", "1", "2", "3", "", "", "", ""});
        db.markAsModified();
        boxes.asked.clear();
        boxes.Answer(Told::No);
        QVERIFY(!(Save(dbFile)));
        QCOMPARE_EQ(boxes.asked.size(), 1u);
        QCOMPARE_EQ(boxes.asked[0].text,
                    "Datoteka " + name +
                        " nije baza pitanja. Da li zelite da je zamenite bazom "
                        "pitanja?");
        QCOMPARE_EQ(boxes.asked[0].caption, "Potvrda");
        QCOMPARE_EQ(boxes.asked[0].kind, Notice::Kind::Question);
        QVERIFY(db.isModified());
        QCOMPARE_EQ(ReadBytes(name), foreign);

        boxes.asked.clear();
        boxes.Answer(Told::Yes);
        QVERIFY(Save(dbFile));
        QCOMPARE_EQ(boxes.asked.size(), 1u);
        QVERIFY(!(db.isModified()));
        QVERIFY(!(dbFile.isForeign()));
        const Levels saved = {{Q("nova", "o", "1", "2", "3")}, {}, {}, {}};
        QCOMPARE_EQ(ReadBytes(name), Encode(saved));

        // Now it is the database: the next save asks nothing.
        boxes.asked.clear();
        QVERIFY(Save(dbFile));
        QVERIFY(boxes.asked.empty());
    }

    void saveWithNoFileHeldShowsTheMessageAndKeepsModified() {
        Told boxes;
        for (const bool modified : {true, false}) {
            Database db;
            DatabaseFile dbFile(db);
            if (modified)
                db.markAsModified();
            boxes.asked.clear();
            QVERIFY(!(Save(dbFile)));
            QCOMPARE_EQ(boxes.asked.size(), 1u);
            QCOMPARE_EQ(boxes.asked[0].text, "Baza se ne moze sacuvati!");
            QCOMPARE_EQ(boxes.asked[0].caption, "Greska 32567");
            QCOMPARE_EQ(boxes.asked[0].kind, Notice::Kind::Error);
            QCOMPARE_EQ(db.isModified(), modified);
        }
    }

    void secondHolderIsRefused() {
        TempDir dir;
        const std::string name = dir.File("pitanja_user.dat");
        Told boxes;
        Database first;
        DatabaseFile firstFile(first);
        Open(firstFile, name);
        first.list(4).add({"q", "o", "1", "2", "3", "", "", "", ""});
        QVERIFY(Save(firstFile));
        const std::string held = ReadBytes(name);

        // Another database in the same process opens its own descriptor, so the lock refuses it
        // too.
        Database second;
        DatabaseFile secondFile(second);
        {
            const OpenResult r = secondFile.open(name);
            {
                const TestTrace trace4(testsupport::TraceText() << "the second holder was let in");
                QVERIFY(!(r.holdsFile()));
            }
            QCOMPARE_EQ(r.outcome, OpenResult::Outcome::CannotOpen);
            QCOMPARE_EQ(catalogue::notice(r).kind, Notice::Kind::FileError);
            QCOMPARE_EQ(catalogue::notice(r).text, "Cannot open file " + name);
        }
        QVERIFY(secondFile.isOpen());
        QVERIFY(!(second.isModified()));
        QVERIFY(!(secondFile.held()));
        QCOMPARE_EQ(Contents(second), Levels(4));
        second.list(1).add({"x", "o", "1", "2", "3", "", "", "", ""});
        second.markAsModified();
        QVERIFY(!(Save(secondFile)));
        QCOMPARE_EQ(boxes.asked.size(), 1u);
        QCOMPARE_EQ(boxes.asked[0].text, "Baza se ne moze sacuvati!");
        QVERIFY(second.isModified());
        QCOMPARE_EQ(ReadBytes(name), held);

        // Another process is refused as well.
        QCOMPARE_EQ(
            OpenInChild(name, OpenResult::Outcome::CannotOpen, "Cannot open file " + name, false),
            0);

        // Once the first lets go, the file can be held again.
        firstFile.close();
        secondFile.close();
        Open(secondFile, name);
        QVERIFY(secondFile.held());
        QCOMPARE_EQ(second.list(4).count(), 1);
    }

    void unwritableDirectoryGivesCannotCreateFile() {
        TempDir dir;
        WriteBytes(dir.File("plain-file"), "x");
        const std::string names[] = {
            dir.File("missing/pitanja_user.dat"),    // a directory that is not there
            dir.File("plain-file/pitanja_user.dat"), // a file where a directory should be
        };
        for (const std::string& name : names) {
            const TestTrace trace5(name);
            Told boxes;
            Database db;
            DatabaseFile dbFile(db);
            const OpenResult r = dbFile.open(name);
            {
                const TestTrace trace6(testsupport::TraceText() << "opened");
                QVERIFY(!(r.holdsFile()));
            }
            QCOMPARE_EQ(r.outcome, OpenResult::Outcome::CannotCreate);
            QCOMPARE_EQ(catalogue::notice(r).kind, Notice::Kind::FileError);
            QCOMPARE_EQ(catalogue::notice(r).text, "Cannot create file " + name);
            QVERIFY(dbFile.isOpen());
            QVERIFY(!(db.isModified()));
            QVERIFY(!(dbFile.held()));
            QVERIFY(boxes.asked.empty());
        }
    }

    // Root may write anywhere, so the write-protected directory is tried by a child that has given
    // up root.
    void writeProtectedDirectoryGivesCannotCreateFileToAnOrdinaryUser() {
        TempDir dir;
        const std::filesystem::path sub = dir.Path() / "readonly";
        std::filesystem::create_directory(sub);
        QCOMPARE_EQ(chmod(dir.Path().c_str(), 0755), 0);
        QCOMPARE_EQ(chmod(sub.c_str(), 0555), 0);
        const std::string name = (sub / "pitanja_user.dat").string();

        // The platform's words, then why and what to do.
        const int code = OpenInChild(
            name, OpenResult::Outcome::CannotCreate,
            "Cannot create file " + name + ". U folder " + sub.string() +
                " ne moze da se upisuje (nemate dozvolu za pisanje u njega), pa baza pitanja ne "
                "moze da se napravi. Pokrenite program iz foldera u koji mozete da upisujete, ili "
                "omogucite sebi pisanje u taj folder.",
            true);
        if (code == 10)
            QSKIP("cannot give up root here");
        QCOMPARE_EQ(code, 0);
        QVERIFY(!(std::filesystem::exists(name)));
    }

    void writerRefusesWhatTheFormatCannotHold() {
        TempDir dir;
        const std::string name = dir.File("baza.dat");
        const Levels before = {{Q("staro", "o", "1", "2", "3")}, {}, {}, {}};
        WriteBytes(name, Encode(before));
        const std::string old = ReadBytes(name);

        struct Case {
            const char* what;
            void (*spoil)(Database&);
            std::string message;
        };
        const Case cases[] = {
            {"a 256-byte text",
             [](Database& db) {
                 db.list(2).add({"ok", "o", "1", "2", "3", "", "", "", ""});
                 db.list(2).add({"ok", "o", "1", "2", "3", "", "", std::string(256, 'z'), ""});
             },
             "Baza nije sacuvana: pitanje broj 2 u nivou II ima tekst duzi od 255 znakova. "
             "Datoteka " +
                 name + " je ostala nepromenjena."},
            {"a level of 65,536 questions",
             [](Database& db) {
                 for (int i = 0; i < 65536; ++i)
                     db.list(3).add({"", "", "", "", "", "", "", "", ""});
             },
             "Baza nije sacuvana: nivo III ima vise od 65535 pitanja. Datoteka " + name +
                 " je ostala nepromenjena."},
        };
        for (const Case& c : cases) {
            const TestTrace trace7(c.what);
            Told boxes;
            Database db;
            DatabaseFile dbFile(db);
            Open(dbFile, name);
            c.spoil(db);
            db.markAsModified();
            QVERIFY(!(Save(dbFile)));
            QVERIFY(db.isModified());
            QCOMPARE_EQ(ReadBytes(name), old);
            QCOMPARE_EQ(boxes.asked.size(), 1u);
            QCOMPARE_EQ(boxes.asked[0].text, c.message);
            QCOMPARE_EQ(boxes.asked[0].caption, "Greska");
            QCOMPARE_EQ(boxes.asked[0].kind, Notice::Kind::Error);
        }

        // The limits themselves are fine.
        Database db;
        DatabaseFile dbFile(db);
        Open(dbFile, name);
        db.list(1).add({std::string(255, 'a'), "o", "1", "2", "3", "", "", "", ""});
        for (int i = 0; i < 65535 - 2; ++i)
            db.list(1).add({"", "", "", "", "", "", "", "", ""});
        QCOMPARE_EQ(db.list(1).count(), 65535);
        QVERIFY(Save(dbFile));
        dbFile.close();
        Open(dbFile, name);
        QCOMPARE_EQ(db.list(1).count(), 65535);
        QCOMPARE_EQ(db.list(1).at(1)->Pitanje, std::string(255, 'a'));
    }

    void writeListAndTheRecordReaderKeepToTheFormat() {
        QuestionList list;
        std::string out;
        QVERIFY(writeList(list, out));
        QCOMPARE_EQ(out, std::string("\x00\x00", 2)); // a level with no questions

        list.add({"", "", "", "", "", "", "", "", ""});
        out.clear();
        QVERIFY(writeList(list, out));
        QCOMPARE_EQ(out, std::string("\x01\x00", 2) + std::string(9, '\0'));

        // A refused level leaves nothing behind in the image.
        list.add({"a", "b", "c", "d", "e", "f", "g", "h", std::string(300, 'k')});
        out = "prefix";
        QVERIFY(!(writeList(list, out)));
        QCOMPARE_EQ(out, "prefix");

        // A length byte that promises more than is there yields no record.
        unsigned char record[9 + 3] = {};
        record[8] = 5;
        record[9] = 'a';
        record[10] = 'b';
        int emitted = 0;
        const auto count = [&](unsigned, const unsigned char* const*) { ++emitted; };
        QVERIFY(!questionfile::readRecords(record, 11, 1, count));
        QCOMPARE_EQ(emitted, 0);
        record[8] = 2; // now the record ends exactly with the bytes
        QVERIFY(questionfile::readRecords(record, 11, 1, count));
        QCOMPARE_EQ(emitted, 1);
    }

    // A file grown far past its database, here a sparse one of 3 GiB behind the 61 bytes of an
    // empty database: opening it reports the bytes after level IV, and neither the open database
    // nor its save holds memory in proportion to the file.
    void hugeSparseFileIsOpenedAndSavedWithMemoryOfItsDatabase() {
        TempDir dir;
        const std::string name = dir.File("pitanja_user.dat");
        const std::string empty = Encode(Levels(4));
        WriteBytes(name, empty);
        constexpr off_t kFileBytes = off_t{3} << 30;
        QCOMPARE_EQ(truncate(name.c_str(), kFileBytes), 0);
        const long before = StatusKb("VmRSS");
        QCOMPARE_GT(before, 0);
        constexpr long kSlackKb = 64 * 1024; // far below the file, far above the database

        Told boxes;
        boxes.Answer(Told::Yes);
        Database db;
        DatabaseFile dbFile(db);
        Open(dbFile, name);
        QVERIFY(dbFile.isDamaged());
        QCOMPARE_EQ(boxes.asked.size(), 1u);
        QCOMPARE_EQ(boxes.asked[0].text, "Datoteka " + name +
                                             " je ostecena: posle IV nivoa ima jos " +
                                             counted(kFileBytes - static_cast<off_t>(empty.size()),
                                                     "bajt", "bajta", "bajtova") +
                                             ", koji nisu ucitani.");
        QCOMPARE_LT(StatusKb("VmRSS") - before, kSlackKb);

        // The peak is measured from here: what the save itself takes.
        QVERIFY(ResetPeak());
        db.list(1).add({"Pitanje", "Odgovor", "a", "b", "c", "", "", "", ""});
        db.markAsModified();
        QVERIFY(Save(dbFile));
        QCOMPARE_LT(StatusKb("VmHWM") - before, kSlackKb);
        Levels saved(4);
        saved[0].push_back(Q("Pitanje", "Odgovor", "a", "b", "c", "", "", "", ""));
        QCOMPARE_EQ(ReadBytes(name), Encode(saved));
        // The damaged original is kept beside it whole, as a second name of the same file.
        QCOMPARE_EQ(boxes.asked.size(), 2u);
        const std::string kept = name + ".ostecena-";
        const std::string question = boxes.asked[1].text;
        const size_t at = question.find(kept);
        QVERIFY(at != std::string::npos);
        struct stat st {};
        QCOMPARE_EQ(stat(question.substr(at, kept.size() + 17).c_str(), &st), 0);
        QCOMPARE_EQ(st.st_size, kFileBytes);
    }

    void closeAndDestroyReleaseWithoutWriting() {
        TempDir dir;
        const std::string name = dir.File("baza.dat");
        const std::string original = Encode(Tricky());
        WriteBytes(name, original);
        Told boxes;
        {
            Database db;
            DatabaseFile dbFile(db);
            Open(dbFile, name);
            db.list(1).clearAll();
            db.markAsModified();
            dbFile.close();
            QVERIFY(!(dbFile.isOpen()));
            QVERIFY(!(db.isModified()));
            QVERIFY(!(dbFile.held()));
            QCOMPARE_EQ(Contents(db), Levels(4));
            QCOMPARE_EQ(ReadBytes(name), original);
            Open(dbFile, name);
            db.list(2).add({"x", "o", "1", "2", "3", "", "", "", ""});
            db.markAsModified();
        } // destroyed with changes: nothing is written
        QCOMPARE_EQ(ReadBytes(name), original);
        QVERIFY(boxes.asked.empty());

        // The lock went with it.
        const int fd = open(name.c_str(), O_RDWR | O_CLOEXEC);
        QCOMPARE_GE(fd, 0);
        QCOMPARE_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
        close(fd);
    }
};

QTEST_GUILESS_MAIN(DatabaseFileTests)
#include "database_file_tests.moc"
