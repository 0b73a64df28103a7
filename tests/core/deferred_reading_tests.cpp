// Levels read when first needed: a database opened so gives exactly what reading the whole file at
// once gives (the same notice, the same levels, the same counts before and after, the same file
// after a save), for sound files and damaged ones alike, whatever order the levels are asked in;
// and a file changed behind the lock before a level was read is never taken for what was checked.
#include "support/store_support.h"

#include "support/qtest_std.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace storetest;

namespace {

std::string Repeat(char c, size_t n) {
    return std::string(n, c);
}

// Four levels of every kind: a few questions, none, a level big enough that its records straddle
// the checker's window many times and that it is read in pieces (with texts of the greatest
// length), and a few again.
constexpr int kBigLevel = 3500;
Levels Mixed() {
    Levels levels(4);
    levels[0] = {Q("Prvo", "a", "b", "c", "d"), Q("", "", "", "", "", "", "", "", ""),
                 Q("\x8a\x9e\xe8", "\xe6", "\xf0", "x", "y", "", "", "", "Kat")};
    for (int i = 0; i < kBigLevel; ++i) {
        const std::string n = std::to_string(i);
        const size_t longest = i % 7 == 0 ? 255 : 40 + static_cast<size_t>(i % 50);
        levels[2].push_back(Q("Pitanje " + n, Repeat('o', longest), Repeat('1', 255), "n2 " + n,
                              "n3", Repeat('4', static_cast<size_t>(i % 256)), "", "n6",
                              "Kategorija " + std::to_string(i % 13)));
    }
    levels[3] = {Q("Cetvrti", "o", "1", "2", "3"), Q("Cetvrti 2", "o", "1", "2", "3")};
    return levels;
}

std::string SetLe32(std::string bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return bytes;
}

uint32_t Le32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t{static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)])} << (8 * i);
    return v;
}

// Where the count of level k (0..3) stands, by the table of a sound file.
size_t CountAt(const std::string& bytes, int k) {
    return Le32(bytes, 37 + 4 * static_cast<size_t>(k));
}

// The texts of one level, as the database holds them.
std::vector<QuestionTexts> LevelContents(Database& db, int level) {
    std::vector<QuestionTexts> out;
    const QuestionList& list = db.list(level);
    for (int i = 0; i < list.count(); ++i) {
        QuestionTexts q;
        for (int f = 0; f < Question::FieldCount; ++f)
            q.push_back(list.at(i)->field(f));
        out.push_back(q);
    }
    return out;
}

// The file's reads, noted by where they begin: from a chosen offset on, they fail or find the end
// of the file.
class FailingReads : public FileOps {
public:
    size_t from = SIZE_MAX;
    bool endOfFile = false;
    ssize_t pread(int fd, void* buf, size_t count, off_t offset) override {
        m_begins.push_back(static_cast<size_t>(offset));
        const size_t failFrom = from;
        if (static_cast<size_t>(offset) < failFrom)
            return FileOps::pread(fd, buf, std::min(count, failFrom - static_cast<size_t>(offset)),
                                  offset);
        if (endOfFile)
            return 0;
        errno = EIO;
        return -1;
    }
    bool readFrom(size_t offset) const {
        return std::find(m_begins.begin(), m_begins.end(), offset) != m_begins.end();
    }
    // Reads before this are no longer noted.
    void forget() { m_begins.clear(); }

private:
    std::vector<size_t> m_begins;
};

// What a check finds is kept only for a file last changed more than a second before.
void WaitUntilASecondOld(const std::string& name) {
    struct stat st;
    QCOMPARE_EQ(::stat(name.c_str(), &st), 0);
    while (time(nullptr) <= st.st_ctim.tv_sec + 1)
        QTest::qWait(50);
}

// Saves, agreeing to whatever the database asks.
bool SaveAgreeing(DatabaseFile& dbFile) {
    unsigned consent = 0;
    for (int i = 0; i < 4; ++i) {
        const SaveResult r = dbFile.save(consent);
        if (r.outcome != SaveResult::Outcome::NeedsConsent)
            return r.saved();
        consent |= r.consent;
    }
    return false;
}

} // namespace

class DeferredReadingTests : public QObject {
    Q_OBJECT

private slots:
    void sameAsReadingAtOnce_data() {
        QTest::addColumn<std::string>("bytes");
        QTest::addColumn<std::vector<int>>("order"); // the order the levels are asked for in
        QTest::addColumn<bool>("waiting"); // levels wait after the open: the file was sound
        const std::string sound = Encode(Mixed());
        const std::vector<int> forward{1, 2, 3, 4}, scrambled{3, 1, 4, 2}, backward{4, 3, 2, 1};
        QTest::newRow("sound") << sound << forward << true;
        QTest::newRow("sound, levels asked out of order") << sound << scrambled << true;
        QTest::newRow("bytes after level IV") << sound + "\x03xyz trailing" << backward << true;
        QTest::newRow("two megabytes after level IV")
            << sound + std::string(2u << 20, '\0') << scrambled << true;
        QTest::newRow("cut inside the big level")
            << sound.substr(0, CountAt(sound, 2) + 200000) << scrambled << false;
        QTest::newRow("cut inside a count")
            << sound.substr(0, CountAt(sound, 3) + 1) << backward << false;
        QTest::newRow("ends where level IV would begin")
            << sound.substr(0, CountAt(sound, 3)) << scrambled << false;
        QTest::newRow("position table one byte off")
            << SetLe32(sound, 37 + 8, Le32(sound, 37 + 8) + 1) << scrambled << false;
        QTest::newRow("position table of nonsense")
            << SetLe32(SetLe32(sound, 41, 0xFFFFFFF0u), 45, 7) << forward << false;
        std::string gap = sound;
        gap.insert(CountAt(sound, 3), "\x01\x02\x03");
        gap = SetLe32(gap, 37 + 12, Le32(gap, 37 + 12) + 3); // the table goes round the gap
        QTest::newRow("gap between levels III and IV") << gap << scrambled << false;
        std::string bigCount = sound;
        bigCount[CountAt(sound, 1)] = '\x40'; // level II claims 64 questions it does not have
        QTest::newRow("count larger than its level") << bigCount << scrambled << false;
        QTest::newRow("foreign file")
            << std::string("Not a database at all, just words.") << forward << false;
        QTest::newRow("empty file") << std::string() << forward << false;
        QTest::newRow("header only")
            << std::string(DatabaseHeader, DatabaseHeaderSize) << scrambled << false;
        QTest::newRow("empty database") << Encode(Levels(4)) << backward << false;
    }
    void sameAsReadingAtOnce() {
        QFETCH(std::string, bytes);
        QFETCH(std::vector<int>, order);
        QFETCH(bool, waiting);
        TempDir dir;
        std::filesystem::create_directory(dir.Path() / "a");
        std::filesystem::create_directory(dir.Path() / "b");
        const std::string later = dir.File("a/pitanja_user.dat");
        const std::string atOnce = dir.File("b/pitanja_user.dat");
        WriteBytes(later, bytes);
        WriteBytes(atOnce, bytes);

        Database a, b;
        DatabaseFile aFile(a), bFile(b);
        const OpenResult ra = aFile.open(later, DatabaseFile::Reading::WhenNeeded);
        const OpenResult rb = bFile.open(atOnce, DatabaseFile::Reading::AtOnce);
        QCOMPARE_EQ(ra.outcome, rb.outcome);
        QCOMPARE_EQ(catalogue::notice(ra).kind, catalogue::notice(rb).kind);
        QCOMPARE_EQ(catalogue::notice(ra).caption, catalogue::notice(rb).caption);
        std::string text = catalogue::notice(ra).text;
        if (const size_t at = text.find(later); at != std::string::npos)
            text.replace(at, later.size(), atOnce);
        QCOMPARE_EQ(text, catalogue::notice(rb).text);
        QCOMPARE_EQ(aFile.isDamaged(), bFile.isDamaged());
        QCOMPARE_EQ(aFile.isForeign(), bFile.isForeign());
        QCOMPARE_EQ(aFile.hasUnreadLevels(), waiting);

        // The counts are known before a level is read, and stay what they were.
        for (int level = 1; level <= LevelCount; ++level)
            QCOMPARE_EQ(a.count(level), b.list(level).count());
        for (int level : order) {
            QCOMPARE_EQ(LevelContents(a, level), LevelContents(b, level));
            QCOMPARE_EQ(a.count(level), b.count(level));
        }
        QVERIFY(!aFile.hasUnreadLevels());
        QCOMPARE_EQ(aFile.isDamaged(), bFile.isDamaged());

        // A save writes the same file (every level, also those nobody looked at).
        aFile.close();
        WriteBytes(later, bytes);
        Database fresh;
        DatabaseFile freshFile(fresh);
        freshFile.open(later, DatabaseFile::Reading::WhenNeeded);
        QCOMPARE_EQ(SaveAgreeing(freshFile), SaveAgreeing(bFile));
        QCOMPARE_EQ(ReadBytes(later), ReadBytes(atOnce));
    }

    // A sound file is only checked at open: its levels wait, the idle reader reads them one at a
    // time in order, and a level asked for first is read out of turn.
    void levelsWaitUntilNeeded() {
        TempDir dir;
        const std::string name = dir.File("pitanja_user.dat");
        const Levels levels = Mixed();
        const std::string bytes = Encode(levels);
        WriteBytes(name, bytes);
        FailingReads ops;
        Database db;
        DatabaseFile dbFile(db, ops);
        const OpenResult r = dbFile.open(name);
        QCOMPARE_EQ(r.outcome, OpenResult::Outcome::Loaded);
        QVERIFY(catalogue::notice(r).isEmpty());
        QVERIFY(dbFile.hasUnreadLevels());
        QCOMPARE_EQ(db.count(3), kBigLevel);

        // Counted, the database reads nothing: the count is what the check at open found.
        ops.forget(); // the check at open followed every level's records
        QCOMPARE_EQ(db.count(3), kBigLevel);
        QCOMPARE_EQ(db.count(4), 2);
        QVERIFY(!ops.readFrom(CountAt(bytes, 2) + 2));
        // The idle reader's step: level II has no questions, so nothing waited there: level III.
        dbFile.readAhead();
        QVERIFY(ops.readFrom(CountAt(bytes, 2) + 2));
        QVERIFY(!ops.readFrom(CountAt(bytes, 3) + 2));
        QVERIFY(dbFile.hasUnreadLevels());
        // A level read is read once.
        ops.forget();
        QCOMPARE_EQ(db.list(3).count(), kBigLevel);
        QVERIFY(!ops.readFrom(CountAt(bytes, 2) + 2));

        // A level asked for out of turn, as a command does, is read then, whole.
        const QuestionList& fourth = db.list(4);
        QVERIFY(ops.readFrom(CountAt(bytes, 3) + 2));
        QCOMPARE_EQ(fourth.count(), 2);
        db.list(4).add({"Novo", "o", "1", "2", "3", "", "", "", ""});
        QCOMPARE_EQ(db.count(4), 3);
        QCOMPARE_EQ(LevelContents(db, 4).front(), levels[3].front());

        QVERIFY(!dbFile.hasUnreadLevels());
        Levels expected = levels;
        expected[3].push_back(Q("Novo", "o", "1", "2", "3"));
        QCOMPARE_EQ(Contents(db), expected);
        QVERIFY(SaveAgreeing(dbFile));
        QCOMPARE_EQ(ReadBytes(name), Encode(expected));
        QVERIFY(!dbFile.isDamaged());
    }

    // A level's read that fails or comes short partway (here past its first megabyte) keeps the
    // questions that came whole before it, in order, and counts as damage. So also on a reopen of
    // the unchanged file, which takes the earlier check's findings instead of following the
    // records again.
    void readFailingInsideABigLevel_data() {
        QTest::addColumn<bool>("endOfFile");
        QTest::addColumn<bool>("reopened");
        QTest::newRow("read error") << false << false;
        QTest::newRow("end of the file") << true << false;
        QTest::newRow("read error, reopened") << false << true;
        QTest::newRow("end of the file, reopened") << true << true;
    }
    void readFailingInsideABigLevel() {
        QFETCH(bool, endOfFile);
        QFETCH(bool, reopened);
        TempDir dir;
        const std::string name = dir.File("pitanja_user.dat");
        const std::string bytes = Encode(Mixed());
        QVERIFY(CountAt(bytes, 3) - CountAt(bytes, 2) > (size_t{3} << 19));
        WriteBytes(name, bytes);
        FailingReads ops;
        ops.endOfFile = endOfFile;
        Database db;
        DatabaseFile dbFile(db, ops);
        if (reopened) {
            WaitUntilASecondOld(name);
            QCOMPARE_EQ(dbFile.open(name).outcome, OpenResult::Outcome::Loaded);
            QCOMPARE_EQ(db.list(3).count(), kBigLevel);
            dbFile.close();
        }
        QCOMPARE_EQ(dbFile.open(name).outcome, OpenResult::Outcome::Loaded);
        ops.from = CountAt(bytes, 2) + (size_t{1} << 20) + 12345;

        const std::vector<QuestionTexts> read = LevelContents(db, 3);
        QVERIFY(dbFile.isDamaged());
        // A read that fails takes nothing of the level; one that finds the end, what came whole.
        QCOMPARE_EQ(read.empty(), !endOfFile);
        QVERIFY(read.size() < size_t{kBigLevel});
        const Levels levels = Mixed();
        QCOMPARE_EQ(read,
                    std::vector<QuestionTexts>(levels[2].begin(),
                                               levels[2].begin() + static_cast<long>(read.size())));
        ops.from = SIZE_MAX;
        QCOMPARE_EQ(LevelContents(db, 4), levels[3]);
        QCOMPARE_EQ(dbFile.save().consent, unsigned(DatabaseFile::ReplaceDamaged));
    }

    // A reopen of the unchanged file takes what the check at open found and gives back every
    // level whole, level I a big one; levels II to IV are read only when asked for.
    void reopenOfTheUnchangedFileGivesEveryLevelBack() {
        TempDir dir;
        const std::string name = dir.File("pitanja_user.dat");
        Levels levels = Mixed();
        std::swap(levels[0], levels[2]); // the big level is level I, read at every open
        const std::string bytes = Encode(levels);
        WriteBytes(name, bytes);
        WaitUntilASecondOld(name);
        FailingReads ops;
        Database db;
        DatabaseFile dbFile(db, ops);
        QCOMPARE_EQ(dbFile.open(name).outcome, OpenResult::Outcome::Loaded);
        QCOMPARE_EQ(db.list(1).count(), kBigLevel);

        for (int reopen = 0; reopen < 2; ++reopen) {
            dbFile.close();
            ops.forget();
            QCOMPARE_EQ(dbFile.open(name).outcome, OpenResult::Outcome::Loaded);
            // Where a check of levels II to IV would begin to follow their records: not read.
            for (int k = 1; k < 4; ++k)
                QVERIFY(!ops.readFrom(CountAt(bytes, k) + 2));
            QCOMPARE_EQ(Contents(db), levels);
            QVERIFY(!dbFile.isDamaged());
        }
        QVERIFY(SaveAgreeing(dbFile));
        QCOMPARE_EQ(ReadBytes(name), bytes);
    }

    // A reopen of the file the last open found sound need not follow its records again while
    // the file is unchanged; once it has been written (here to the same size, a damaged table),
    // the reopen finds and reports the damage as the first open would.
    void reopenChecksAChangedFileAgain() {
        TempDir dir;
        const std::string name = dir.File("pitanja_user.dat");
        const std::string bytes = Encode(Mixed());
        WriteBytes(name, bytes);
        WaitUntilASecondOld(name);
        Database db;
        DatabaseFile dbFile(db);
        QCOMPARE_EQ(dbFile.open(name).outcome, OpenResult::Outcome::Loaded);
        dbFile.close();
        QCOMPARE_EQ(dbFile.open(name).outcome, OpenResult::Outcome::Loaded);
        QCOMPARE_EQ(Contents(db), Mixed());
        dbFile.close();

        const std::string damaged = SetLe32(bytes, 37 + 8, Le32(bytes, 37 + 8) + 1);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        QCOMPARE_EQ(::pwrite(fd, damaged.data() + 37, 16, 37), ssize_t{16});
        ::close(fd);
        QCOMPARE_EQ(ReadBytes(name), damaged);
        const OpenResult again = dbFile.open(name);
        QCOMPARE_EQ(again.outcome, OpenResult::Outcome::Damaged);
        QVERIFY(dbFile.isDamaged());
        QVERIFY(!dbFile.hasUnreadLevels());
        QCOMPARE_EQ(Contents(db), Mixed());
    }

    // The lock is advisory: a program that ignores it may rewrite the file after the open. A level
    // read after that is not taken for the level that was checked: the database counts as damaged,
    // and the first save asks, as of a file another program wrote, and keeps that file beside the
    // new one.
    void fileChangedBehindTheLock_data() {
        QTest::addColumn<bool>("truncate");
        QTest::newRow("cut short") << true;
        QTest::newRow("rewritten, same size") << false;
    }
    void fileChangedBehindTheLock() {
        QFETCH(bool, truncate);
        TempDir dir;
        const std::string name = dir.File("pitanja_user.dat");
        const std::string bytes = Encode(Mixed());
        WriteBytes(name, bytes);
        Database db;
        DatabaseFile dbFile(db);
        QCOMPARE_EQ(dbFile.open(name).outcome, OpenResult::Outcome::Loaded);
        QCOMPARE_EQ(db.list(1).count(), 3);

        const int fd = ::open(name.c_str(), O_WRONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        if (truncate) {
            QCOMPARE_EQ(::ftruncate(fd, static_cast<off_t>(CountAt(bytes, 2) + 100)), 0);
        } else {
            const std::string other(1000, 'Z');
            QCOMPARE_EQ(::pwrite(fd, other.data(), other.size(),
                                 static_cast<off_t>(CountAt(bytes, 2) + 500)),
                        static_cast<ssize_t>(other.size()));
            // The same second may pass for no change to a coarse clock: tell it apart for sure.
            const timespec times[2] = {{0, UTIME_OMIT}, {1, 0}};
            QCOMPARE_EQ(::futimens(fd, times), 0);
        }
        ::close(fd);

        // Nothing of the changed file is taken; level I, read before, stays as it was.
        QVERIFY(!dbFile.isDamaged());
        QCOMPARE_EQ(db.count(3), kBigLevel);
        QCOMPARE_EQ(db.list(3).count(), 0);
        QCOMPARE_EQ(db.list(4).count(), 0);
        QCOMPARE_EQ(LevelContents(db, 1), Mixed()[0]);
        QVERIFY(dbFile.isDamaged());
        const SaveResult asked = dbFile.save();
        QCOMPARE_EQ(asked.outcome, SaveResult::Outcome::NeedsConsent);
        QCOMPARE_EQ(asked.reason, SaveResult::Reason::WrittenBehind);
        QCOMPARE_EQ(asked.consent, unsigned(DatabaseFile::ReplaceWritten));
        QVERIFY(dbFile.save(asked.consent).saved());
    }

    // Renaming or removing the file, or changing its permissions, changes no byte of it, though
    // the system notes a change: the levels not read yet are read whole from the descriptor held,
    // and a save writes them, also under a name that no longer leads to that file (where they
    // would otherwise be gone with the descriptor).
    void fileRenamedOrRemovedBehindTheLock_data() {
        QTest::addColumn<int>("what");
        QTest::newRow("removed") << 0;
        QTest::newRow("renamed") << 1;
        QTest::newRow("permissions changed") << 2;
    }
    void fileRenamedOrRemovedBehindTheLock() {
        QFETCH(int, what);
        TempDir dir;
        const std::string name = dir.File("pitanja_user.dat");
        const std::string bytes = Encode(Mixed());
        WriteBytes(name, bytes);
        Database db;
        DatabaseFile dbFile(db);
        QCOMPARE_EQ(dbFile.open(name).outcome, OpenResult::Outcome::Loaded);
        QVERIFY(dbFile.hasUnreadLevels());
        // The system's change time moves in steps; a second apart, the change is seen for sure.
        QTest::qWait(1100);
        if (what == 0)
            QCOMPARE_EQ(::unlink(name.c_str()), 0);
        else if (what == 1)
            QCOMPARE_EQ(::rename(name.c_str(), dir.File("elsewhere.dat").c_str()), 0);
        else
            QCOMPARE_EQ(::chmod(name.c_str(), 0600), 0);

        for (int level = 1; level <= LevelCount; ++level)
            QCOMPARE_EQ(LevelContents(db, level), Mixed()[static_cast<size_t>(level - 1)]);
        QVERIFY(!dbFile.isDamaged());
        QVERIFY(SaveAgreeing(dbFile));
        QCOMPARE_EQ(ReadBytes(name), bytes);
    }
};

QTEST_MAIN(DeferredReadingTests)
#include "deferred_reading_tests.moc"
