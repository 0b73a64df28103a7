// The record of unsaved changes on its own: its bytes read back as written, a record cut by a
// crash ignored while the ones before it still apply, a record of another or a changed file never
// applied, records that do not fit the lists refused whole, and the writer that syncs each record
// before the command goes on and, when it cannot write, says so once and lets the command happen.
#include "support/store_support.h"

#include "core/journal.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace storetest;

namespace {

JournalRecord Rec(RecordKind kind, int level, int index, std::vector<std::string> texts = {},
                  int target = 0) {
    JournalRecord r;
    r.kind = kind;
    r.level = level;
    r.index = index;
    r.target = target;
    r.texts = std::move(texts);
    return r;
}

std::vector<std::string> Nine(const std::string& q) {
    return {q, q + " o", "a", "b", "c", "", "", "", "kat"};
}

FileIdentity SomeFile() {
    FileIdentity id;
    id.device = 0x0102030405060708ull;
    id.inode = 0xA1B2C3D4E5F60718ull;
    id.size = 61;
    id.modifiedSeconds = 1'800'000'000;
    id.modifiedNanoseconds = 123'456'789;
    return id;
}

std::string Image(const std::vector<JournalRecord>& records, int64_t when = 1'790'000'000) {
    std::string out = journal::encodeHeader(SomeFile(), when);
    for (const JournalRecord& r : records)
        out += journal::encodeRecord(r);
    return out;
}

// Counts the calls that make a record durable, and can make writes fail.
class CountingOps : public FileOps {
public:
    int datasyncs = 0;
    int failWritesWith = 0; // errno for every pwrite from now on, 0: none
    int failNextDatasyncWith = 0;

    ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset) override {
        if (failWritesWith) {
            // Half of it reaches the disk first, as a full disk may do.
            FileOps::pwrite(fd, buf, count / 2, offset);
            errno = failWritesWith;
            return -1;
        }
        return FileOps::pwrite(fd, buf, count, offset);
    }
    int fdatasync(int fd) override {
        if (failNextDatasyncWith) {
            errno = std::exchange(failNextDatasyncWith, 0);
            return -1;
        }
        ++datasyncs;
        return FileOps::fdatasync(fd);
    }
};

// A command as the window makes it.
Command Cmd(CommandKind kind, int level, int index, const Question* q = nullptr,
            const Text* category = nullptr, int target = 0) {
    Command c;
    c.kind = kind;
    c.level = level;
    c.index = index;
    c.target = target;
    if (q)
        c.question = *q;
    if (category)
        c.question.Kategorija = *category;
    return c;
}

Question MakeQ(const std::string& text) {
    Question q;
    const auto t = Nine(text);
    for (int f = 0; f < Question::FieldCount; ++f)
        q.field(f) = t[static_cast<size_t>(f)];
    return q;
}

const Levels kStart = {{Q("prvo", "o", "a", "b", "c"), Q("drugo", "o", "a", "b", "c")},
                       {Q("jedino", "o", "a", "b", "c")},
                       {},
                       {Q("cetvrto", "o", "a", "b", "c"), Q("peto", "o", "a", "b", "c")}};

// The names beside the database in dir.
std::vector<std::string> Beside(const TempDir& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
        if (e.path().filename() != "pitanja_user.dat")
            out.push_back(e.path().filename().string());
    return out;
}

} // namespace

class JournalTests : public QObject {
    Q_OBJECT

private slots:
    // Every kind of record, with texts of any bytes (the zero byte, 0xFF, Windows-1250 letters,
    // empty, the longest the file takes), reads back as it was written, with the file it belongs to
    // and the time of the first change.
    void recordsReadBackAsWritten_data() {
        QTest::addColumn<int>("which");
        const char* names[] = {"new",        "change", "category",  "delete",
                               "delete all", "move",   "odd bytes", "255-byte texts"};
        for (int i = 0; i < 8; ++i)
            QTest::newRow(names[i]) << i;
    }
    void recordsReadBackAsWritten() {
        QFETCH(int, which);
        const std::string odd("\0\xFF\x9A\xE8\x8E\n", 6); // also š č Ž in Windows-1250
        const std::vector<JournalRecord> cases = {
            Rec(RecordKind::Add, 1, 2, Nine("novo")),
            Rec(RecordKind::Change, 4, 0, Nine("izmenjeno")),
            Rec(RecordKind::SetCategory, 2, 65534, {"Istorija"}),
            Rec(RecordKind::Delete, 3, 7),
            Rec(RecordKind::DeleteAll, 4, 0),
            Rec(RecordKind::Move, 1, 1, {}, 3),
            Rec(RecordKind::Add, 2, 0, {odd, "", odd, "", "", "", "", "", odd}),
            Rec(RecordKind::Change, 1, 0, std::vector<std::string>(9, std::string(255, 'x'))),
        };
        const JournalRecord& r = cases[static_cast<size_t>(which)];
        const std::vector<JournalRecord> records = {Rec(RecordKind::Delete, 1, 0), r,
                                                    Rec(RecordKind::DeleteAll, 2, 0)};
        const journal::Reading read = journal::parse(Image(records, 1'790'000'042));
        QCOMPARE(int(read.state), int(journal::Reading::State::Read));
        QCOMPARE_EQ(read.records.size(), size_t{3});
        QVERIFY(read.records[1] == r);
        QVERIFY(read.records == records);
        QVERIFY(!read.tornTail);
        QCOMPARE_EQ(read.firstChange, int64_t{1'790'000'042});
        QCOMPARE_EQ(read.file.device, SomeFile().device);
        QCOMPARE_EQ(read.file.inode, SomeFile().inode);
        QCOMPARE_EQ(read.file.size, SomeFile().size);
        QCOMPARE_EQ(read.file.modifiedSeconds, SomeFile().modifiedSeconds);
        QCOMPARE_EQ(read.file.modifiedNanoseconds, SomeFile().modifiedNanoseconds);
    }

    // Each command is written under the byte it has always had, and a record of that byte reads
    // back as the same command; the record's own kinds (a level's parts and the record that takes
    // them) are no command at all, so they never reach the database.
    void everyCommandKeepsItsByte_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("byte");
        const struct {
            const char* name;
            CommandKind kind;
            int byte;
        } rows[] = {{"new", CommandKind::Add, 1},
                    {"change", CommandKind::Change, 2},
                    {"category", CommandKind::SetCategory, 3},
                    {"delete", CommandKind::Delete, 4},
                    {"delete all", CommandKind::DeleteAll, 5},
                    {"move", CommandKind::Move, 6},
                    {"insert", CommandKind::Insert, 9},
                    {"rewrite", CommandKind::Rewrite, 10},
                    {"move back", CommandKind::MoveBack, 11},
                    {"level given back", CommandKind::RestoreLevel, 12}};
        for (const auto& row : rows)
            QTest::newRow(row.name) << int(row.kind) << row.byte;
    }
    void everyCommandKeepsItsByte() {
        QFETCH(int, kind);
        QFETCH(int, byte);
        const Question q = MakeQ("tekst");
        const Text category("Istorija");
        const bool categoryOnly = CommandKind(kind) == CommandKind::SetCategory;
        const Command c = Cmd(CommandKind(kind), 2, 3, categoryOnly ? nullptr : &q, &category, 4);
        const std::string bytes = journal::encodeRecord(journal::recordOf(c));
        QCOMPARE_EQ(int(static_cast<unsigned char>(bytes[4])), byte);
        const journal::Reading read = journal::parse(Image({journal::recordOf(c)}));
        QCOMPARE_EQ(read.records.size(), size_t{1});
        const std::optional<Command> back = journal::commandOf(read.records[0]);
        QVERIFY(back);
        QCOMPARE_EQ(int(back->kind), kind);
        QCOMPARE_EQ(back->level, 2);
        QCOMPARE_EQ(back->index, 3);
        QVERIFY(!journal::commandKindOf(RecordKind::LevelPart));
        QVERIFY(!journal::commandKindOf(RecordKind::RestoreFromParts));
        QVERIFY(!journal::commandOf(Rec(RecordKind::RestoreFromParts, 1, 1)));
    }

    // A crash in the middle of an append: at every length the file can have been cut to, the
    // records that were whole are read and the cut one is ignored; a file cut inside its header
    // holds nothing to apply.
    void cutAtEveryByteKeepsTheWholeRecords() {
        const std::vector<JournalRecord> records = {Rec(RecordKind::Add, 1, 2, Nine("a")),
                                                    Rec(RecordKind::SetCategory, 1, 0, {"k"}),
                                                    Rec(RecordKind::Delete, 1, 1)};
        const std::string whole = Image(records);
        std::vector<size_t> ends = {journal::HeaderSize};
        for (const JournalRecord& r : records)
            ends.push_back(ends.back() + journal::encodeRecord(r).size());
        QCOMPARE_EQ(ends.back(), whole.size());
        for (size_t cut = 0; cut <= whole.size(); ++cut) {
            const TestTrace trace(testsupport::TraceText() << "cut at " << cut);
            const journal::Reading read = journal::parse(whole.substr(0, cut));
            size_t wholeRecords = 0;
            while (wholeRecords < records.size() && ends[wholeRecords + 1] <= cut)
                ++wholeRecords;
            if (wholeRecords == 0) {
                QCOMPARE(int(read.state), int(journal::Reading::State::Empty));
                continue;
            }
            QCOMPARE(int(read.state), int(journal::Reading::State::Read));
            QCOMPARE_EQ(read.records.size(), wholeRecords);
            QVERIFY(std::equal(read.records.begin(), read.records.end(), records.begin()));
            QCOMPARE_EQ(read.wholeEnd, ends[wholeRecords]);
            QCOMPARE_EQ(read.tornTail, cut != ends[wholeRecords]);
        }
    }

    // A record whose bytes were changed fails its checksum. In the last record that is what a crash
    // leaves (it is ignored, the ones before it apply); with whole records after it, it is damage:
    // nothing is to be applied, and the records before it are only counted.
    void changedByteIsTornOnlyAtTheEnd_data() {
        QTest::addColumn<int>("record");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("before");
        QTest::addColumn<bool>("damaged");
        QTest::newRow("length of the first") << 0 << 0 << 0 << true;
        QTest::newRow("text of the second") << 1 << 14 << 1 << true;
        QTest::newRow("checksum of the last") << 2 << -1 << 2 << false;
        QTest::newRow("text of the last") << 2 << 9 << 2 << false;
    }
    void changedByteIsTornOnlyAtTheEnd() {
        QFETCH(int, record);
        QFETCH(int, offset);
        QFETCH(int, before);
        QFETCH(bool, damaged);
        const std::vector<JournalRecord> records = {Rec(RecordKind::Add, 1, 2, Nine("a")),
                                                    Rec(RecordKind::Add, 1, 3, Nine("b")),
                                                    Rec(RecordKind::SetCategory, 1, 1, {"k"})};
        std::string bytes = journal::encodeHeader(SomeFile(), 0);
        size_t at = 0;
        for (int i = 0; i < 3; ++i) {
            const std::string r = journal::encodeRecord(records[static_cast<size_t>(i)]);
            if (i == record)
                at = bytes.size() + (offset < 0 ? r.size() - 1 : static_cast<size_t>(offset));
            bytes += r;
        }
        bytes[at] = static_cast<char>(bytes[at] ^ 0x20);
        const journal::Reading read = journal::parse(bytes);
        QCOMPARE(int(read.state),
                 int(damaged ? journal::Reading::State::Damaged : journal::Reading::State::Read));
        QCOMPARE_EQ(read.records.size(), static_cast<size_t>(before));
        QCOMPARE_EQ(read.tornTail, !damaged);
    }

    // More bytes after the last whole record than one record can take are no torn write either.
    void longGarbageAfterTheRecordsIsDamage() {
        std::string bytes = Image({Rec(RecordKind::Delete, 1, 0)});
        bytes.append(700 * 1024, '\0');
        QCOMPARE(int(journal::parse(bytes).state), int(journal::Reading::State::Damaged));
    }

    // What is not a record of changes is never taken for one.
    void notARecordOfChanges_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("state");
        const std::string good = Image({Rec(RecordKind::Delete, 1, 0)});
        auto bytes = [](const std::string& s) { return QByteArray(s.data(), qsizetype(s.size())); };
        std::string badMagic = good;
        badMagic[0] = 'X';
        std::string badHeader = good;
        badHeader[20] ^= 1;
        // A whole record with a sound checksum and a kind no command has.
        JournalRecord strange = Rec(RecordKind::Delete, 1, 0);
        strange.kind = static_cast<RecordKind>(200);
        std::string badKind = journal::encodeHeader(SomeFile(), 0) + journal::encodeRecord(strange);
        JournalRecord toItself = Rec(RecordKind::Move, 2, 0, {}, 2);
        std::string moveToItself =
            journal::encodeHeader(SomeFile(), 0) + journal::encodeRecord(toItself);
        QTest::newRow("another magic")
            << bytes(badMagic) << int(journal::Reading::State::Unreadable);
        QTest::newRow("header changed")
            << bytes(badHeader) << int(journal::Reading::State::Unreadable);
        QTest::newRow("unknown kind") << bytes(badKind) << int(journal::Reading::State::Unreadable);
        QTest::newRow("move to its own level")
            << bytes(moveToItself) << int(journal::Reading::State::Unreadable);
        QTest::newRow("short, not ours")
            << QByteArray("hello") << int(journal::Reading::State::Unreadable);
        QTest::newRow("empty file") << QByteArray() << int(journal::Reading::State::Empty);
        QTest::newRow("cut inside the magic")
            << bytes(good.substr(0, 5)) << int(journal::Reading::State::Empty);
        QTest::newRow("header only")
            << bytes(good.substr(0, journal::HeaderSize)) << int(journal::Reading::State::Empty);
    }
    void notARecordOfChanges() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, state);
        const journal::Reading read = journal::parse(bytes.toStdString());
        QCOMPARE(int(read.state), state);
        QVERIFY(read.records.empty());
    }

    // Records that do not fit the lists as they are are refused whole: nothing is applied.
    void recordsThatDoNotFitChangeNothing_data() {
        QTest::addColumn<int>("which");
        const char* names[] = {"change past the end",
                               "new question not at the end",
                               "delete after delete all",
                               "move from an empty level",
                               "second record of three",
                               "level given back without its delete",
                               "level given back with another count",
                               "level given back over questions",
                               "part out of order",
                               "parts of another level",
                               "question put back past the end",
                               "moved back from an empty level",
                               "moved to its own level"};
        for (int i = 0; i < int(std::size(names)); ++i)
            QTest::newRow(names[i]) << i;
    }
    void recordsThatDoNotFitChangeNothing() {
        QFETCH(int, which);
        const std::vector<std::vector<JournalRecord>> cases = {
            {Rec(RecordKind::Change, 2, 1, Nine("x"))},
            {Rec(RecordKind::Add, 1, 1, Nine("x"))},
            {Rec(RecordKind::DeleteAll, 4, 0), Rec(RecordKind::Delete, 4, 0)},
            {Rec(RecordKind::Move, 3, 0, {}, 1)},
            {Rec(RecordKind::Delete, 1, 0), Rec(RecordKind::SetCategory, 1, 1, {"k"}),
             Rec(RecordKind::Delete, 2, 0)},
            {Rec(RecordKind::RestoreLevel, 3, 0)},
            {Rec(RecordKind::DeleteAll, 4, 0), Rec(RecordKind::RestoreLevel, 4, 1)},
            {Rec(RecordKind::DeleteAll, 4, 0), Rec(RecordKind::Add, 4, 0, Nine("x")),
             Rec(RecordKind::RestoreLevel, 4, 2)},
            {Rec(RecordKind::DeleteAll, 4, 0), Rec(RecordKind::LevelPart, 4, 1, Nine("x")),
             Rec(RecordKind::RestoreFromParts, 4, 1)},
            {Rec(RecordKind::DeleteAll, 4, 0), Rec(RecordKind::LevelPart, 3, 0, Nine("x")),
             Rec(RecordKind::RestoreFromParts, 4, 1)},
            {Rec(RecordKind::Insert, 3, 1, Nine("x"))},
            {Rec(RecordKind::MoveBack, 1, 0, {}, 3)},
            {Rec(RecordKind::Move, 1, 0, {}, 1)},
        };
        // The user hears which change does not fit, and why, in these words.
        const char* const said[] = {
            "izmena broj 1 od 1 ne odgovara bazi: u nivou II nema pitanja broj 2",
            "izmena broj 1 od 1 ne odgovara bazi: novo pitanje nije na kraju nivoa I",
            "izmena broj 2 od 2 ne odgovara bazi: u nivou IV nema pitanja broj 1",
            "izmena broj 1 od 1 ne odgovara bazi: u nivou III nema pitanja broj 1",
            "izmena broj 2 od 3 ne odgovara bazi: u nivou I nema pitanja broj 2",
            "izmena broj 1 od 1 ne odgovara bazi: u zapisu nema brisanja svih pitanja nivoa III "
            "koje se ponistava",
            "izmena broj 2 od 2 ne odgovara bazi: u zapisu nema brisanja svih pitanja nivoa IV "
            "koje se ponistava",
            "izmena broj 3 od 3 ne odgovara bazi: nivo IV nije prazan, a pitanja mu se vracaju",
            "izmena broj 2 od 3 ne odgovara bazi: nije izmena koju program zapisuje",
            "izmena broj 3 od 3 ne odgovara bazi: nije izmena koju program zapisuje",
            "izmena broj 1 od 1 ne odgovara bazi: u nivou III nema pitanja broj 2",
            "izmena broj 1 od 1 ne odgovara bazi: u nivou I nema pitanja broj 1",
            "izmena broj 1 od 1 ne odgovara bazi: pitanje se premesta u nivo koji ne postoji",
        };
        Database db;
        DatabaseFile dbFile(db);
        Fill(db, kStart);
        const auto applied = journal::apply(db, cases[static_cast<size_t>(which)]);
        QVERIFY(!applied);
        QVERIFY(Contents(db) == kStart);
        QCOMPARE_EQ(catalogue::words(applied.error()), std::string(said[which]));
    }

    // What an undo writes, applied: a question put back at its place (with texts no new question
    // could have), a move taken back to where it came from, a level given back by its delete's
    // record or from parts (parts no closing record took are left behind).
    void applyPutsBackWhatUndosPutBack() {
        Database db;
        DatabaseFile dbFile(db);
        Fill(db, kStart);
        std::vector<std::string> bare = {"bez odgovora", "", "a", "b", "c", "", "", "", ""};
        std::vector<std::string> parts = Nine("prvi");
        const auto second = Nine("drugi");
        parts.insert(parts.end(), second.begin(), second.end());
        const std::vector<JournalRecord> records = {
            Rec(RecordKind::Insert, 1, 1, bare),                // prvo, bez odgovora, drugo
            Rec(RecordKind::Move, 1, 0, {}, 4),                 // peto, prvo at level IV
            Rec(RecordKind::MoveBack, 1, 0, {}, 4),             // prvo back at its place
            Rec(RecordKind::Rewrite, 1, 2, bare),               // drugo now bare too
            Rec(RecordKind::DeleteAll, 2, 0),                   // level II empty...
            Rec(RecordKind::RestoreLevel, 2, 1),                // ...and given back
            Rec(RecordKind::DeleteAll, 4, 0),                   // level IV empty
            Rec(RecordKind::LevelPart, 4, 0, parts),            // given two questions
            Rec(RecordKind::RestoreFromParts, 4, 2),            //
            Rec(RecordKind::LevelPart, 3, 0, Nine("napusten")), // left behind
            Rec(RecordKind::SetCategory, 1, 0, {"Sport"}),
        };
        const auto checked = journal::check(db, records);
        QVERIFY2(checked, checked ? "" : catalogue::words(checked.error()).c_str());
        QVERIFY(journal::apply(db, records));
        const auto b = [&] { return Q(bare[0], bare[1], bare[2], bare[3], bare[4]); };
        const auto n = [](const std::string& q) {
            const auto t = Nine(q);
            return Q(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8]);
        };
        Levels expected = kStart;
        expected[0] = {Q("prvo", "o", "a", "b", "c", "", "", "", "Sport"), b(), b()};
        expected[3] = {n("prvi"), n("drugi")};
        QCOMPARE_EQ(Contents(db), expected);
    }

    // Each kind of record applied does what its command did.
    void applyDoesWhatTheCommandsDid() {
        Database db;
        DatabaseFile dbFile(db);
        Fill(db, kStart);
        const std::vector<JournalRecord> records = {
            Rec(RecordKind::Add, 1, 2, Nine("novo")),         // prvo drugo novo
            Rec(RecordKind::Change, 1, 0, Nine("prvo2")),     // prvo2 drugo novo
            Rec(RecordKind::SetCategory, 1, 1, {"Istorija"}), // drugo gets a category
            Rec(RecordKind::Move, 1, 1, {}, 3),               // drugo to level III
            Rec(RecordKind::Delete, 4, 0),                    // peto left
            Rec(RecordKind::DeleteAll, 2, 0),                 // level II empty
        };
        QVERIFY(journal::apply(db, records));
        const auto nine = Nine("novo");
        const auto changed = Nine("prvo2");
        const Levels expected = {
            {Q(changed[0], changed[1], changed[2], changed[3], changed[4], "", "", "", "kat"),
             Q(nine[0], nine[1], nine[2], nine[3], nine[4], "", "", "", "kat")},
            {},
            {Q("drugo", "o", "a", "b", "c", "", "", "", "Istorija")},
            {Q("peto", "o", "a", "b", "c")}};
        QVERIFY(Contents(db) == expected);
    }

    // The writer: nothing on disk until the first change; then every record is synced before
    // aboutToChange returns; what it wrote reads back and belongs to the file as it was; discard
    // removes it, and the next change starts a new one.
    void writerSyncsEachRecordAndDiscardRemovesIt() {
        TempDir dir;
        const std::string name = dir.File("pitanja_user.dat");
        WriteBytes(name, Encode(kStart));
        CountingOps ops;
        Database db;
        DatabaseFile dbFile(db);
        QVERIFY(dbFile.open(name).holdsFile());
        ChangeJournal journal(dbFile, ops);
        std::vector<ChangeJournal::WriteFailure> told;
        journal.onFailure([&](const ChangeJournal::WriteFailure& f) { told.push_back(f); });
        const std::string path = name + ".izmene";
        QCOMPARE_EQ(journal.path(), path);
        QVERIFY(!std::filesystem::exists(path));

        const Question q = MakeQ("novo");
        const Text category("Sport");
        const std::vector<Command> notes = {Cmd(CommandKind::Add, 2, 1, &q),
                                            Cmd(CommandKind::SetCategory, 1, 1, nullptr, &category),
                                            Cmd(CommandKind::Move, 4, 1, nullptr, nullptr, 3),
                                            Cmd(CommandKind::DeleteAll, 1, 0)};
        const time_t before = time(nullptr);
        for (size_t i = 0; i < notes.size(); ++i) {
            journal.aboutToApply(notes[i]);
            QCOMPARE_EQ(ops.datasyncs, static_cast<int>(i + 1));
            QVERIFY(journal.isWriting());
            const journal::Reading read = journal::read(ops, path);
            QCOMPARE_EQ(read.records.size(), i + 1);
        }
        const journal::Reading read = journal::read(ops, path);
        QVERIFY(read.records[0] == Rec(RecordKind::Add, 2, 1, Nine("novo")));
        QVERIFY(read.records[1] == Rec(RecordKind::SetCategory, 1, 1, {"Sport"}));
        QVERIFY(read.records[2] == Rec(RecordKind::Move, 4, 1, {}, 3));
        QVERIFY(read.records[3] == Rec(RecordKind::DeleteAll, 1, 0));
        QVERIFY(read.firstChange >= before && read.firstChange <= time(nullptr));
        struct stat st;
        QCOMPARE_EQ(::stat(name.c_str(), &st), 0);
        QVERIFY(read.file.sameAs(FileIdentity::of(st)));
        QCOMPARE_EQ(read.file.device, static_cast<uint64_t>(st.st_dev));
        QCOMPARE_EQ(::stat(path.c_str(), &st), 0);
        QCOMPARE_EQ(st.st_mode & 0777, mode_t{0600});
        QVERIFY(told.empty());

        QVERIFY(journal.discard());
        QVERIFY(!std::filesystem::exists(path));
        QVERIFY(!journal.isWriting());
        journal.aboutToApply(notes[3]);
        QCOMPARE_EQ(journal::read(ops, path).records.size(), size_t{1});
        // Let go at the end, the record stays.
        journal.release();
        QVERIFY(std::filesystem::exists(path));
    }

    // A record that cannot be written: the records before it stay whole on disk, the user is told
    // once, nothing more is written until the changes are saved or dropped, and then it starts
    // again.
    void writeFailureIsToldOnceAndKeepsWhatWasWritten_data() {
        QTest::addColumn<bool>("inWrite");
        QTest::addColumn<bool>("first");
        QTest::newRow("disk full in the write") << true << false;
        QTest::newRow("error in the sync") << false << false;
        QTest::newRow("disk full at the first record") << true << true;
    }
    void writeFailureIsToldOnceAndKeepsWhatWasWritten() {
        QFETCH(bool, inWrite);
        QFETCH(bool, first);
        TempDir dir;
        const std::string name = dir.File("pitanja_user.dat");
        WriteBytes(name, Encode(kStart));
        CountingOps ops;
        Database db;
        DatabaseFile dbFile(db);
        QVERIFY(dbFile.open(name).holdsFile());
        ChangeJournal journal(dbFile, ops);
        std::vector<ChangeJournal::WriteFailure> failures;
        journal.onFailure([&](const ChangeJournal::WriteFailure& f) { failures.push_back(f); });
        const std::string path = journal.path();
        const JournalRecord firstRecord = Rec(RecordKind::Delete, 1, 0);
        if (!first)
            journal.aboutToApply(Cmd(CommandKind::Delete, 1, 0));
        if (inWrite)
            ops.failWritesWith = ENOSPC;
        else
            ops.failNextDatasyncWith = EIO;
        journal.aboutToApply(Cmd(CommandKind::Delete, 4, 1));
        QCOMPARE_EQ(failures.size(), size_t{1});
        QCOMPARE_EQ(failures[0].path, path);
        const Notice told = catalogue::notice(failures[0]);
        QCOMPARE(int(told.kind), int(Notice::Kind::Error));
        QVERIFY2(told.text.find(inWrite ? "na disku nema dovoljno mesta"
                                        : "doslo je do greske pri pisanju na disk") !=
                     std::string::npos,
                 told.text.c_str());
        QVERIFY(told.text.find(path) != std::string::npos);
        QVERIFY(!journal.isWriting());
        if (first) {
            QVERIFY(!std::filesystem::exists(path));
        } else {
            const journal::Reading read = journal::read(ops, path);
            QVERIFY(read.records == std::vector<JournalRecord>{firstRecord});
            QVERIFY(!read.tornTail);
        }
        // Later commands: nothing written, nothing told again.
        ops.failWritesWith = 0;
        journal.aboutToApply(Cmd(CommandKind::DeleteAll, 2, 0));
        QCOMPARE_EQ(failures.size(), size_t{1});
        QVERIFY(!journal.isWriting());
        // Saved or dropped: the next change is recorded again.
        QVERIFY(journal.discard());
        journal.aboutToApply(Cmd(CommandKind::DeleteAll, 3, 0));
        QVERIFY(journal.isWriting());
        QCOMPARE_EQ(journal::read(ops, path).records.size(), size_t{1});
    }

    // What the start finds beside the file it opened: its own record (asked about), a record of
    // the file before it was changed or replaced, or one that cannot be read (both kept aside
    // under a dated name and said), or one cut before its first record (removed, nothing said).
    void startFindsTheRecordAndChecksItsFile_data() {
        QTest::addColumn<QString>("afterwards");
        QTest::addColumn<int>("what");
        using What = ChangeJournal::Found::What;
        QTest::newRow("nothing changed") << "" << int(What::Belongs);
        QTest::newRow("same bytes written again") << "rewrite" << int(What::SetAside);
        QTest::newRow("modification time changed") << "touch" << int(What::SetAside);
        QTest::newRow("replaced by a rename") << "replace" << int(What::SetAside);
        QTest::newRow("grown") << "append" << int(What::SetAside);
        QTest::newRow("record unreadable") << "garble" << int(What::SetAside);
        QTest::newRow("record cut in its header") << "cut" << int(What::Nothing);
    }
    void startFindsTheRecordAndChecksItsFile() {
        QFETCH(QString, afterwards);
        QFETCH(int, what);
        TempDir dir;
        const std::string name = dir.File("pitanja_user.dat");
        const std::string path = name + ".izmene";
        const std::string bytes = Encode(kStart);
        WriteBytes(name, bytes);
        {
            Database db;
            DatabaseFile dbFile(db);
            QVERIFY(dbFile.open(name).holdsFile());
            ChangeJournal journal(dbFile);
            const Question q = MakeQ("novo");
            journal.aboutToApply(Cmd(CommandKind::Add, 3, 0, &q));
            journal.aboutToApply(Cmd(CommandKind::Delete, 1, 0));
        }             // killed, as far as the record knows
        usleep(2000); // a new modification time must differ from the old one
        if (afterwards == "rewrite") {
            WriteBytes(name, bytes);
        } else if (afterwards == "touch") {
            QCOMPARE_EQ(::utimensat(AT_FDCWD, name.c_str(), nullptr, 0), 0);
        } else if (afterwards == "replace") {
            WriteBytes(name + ".tmp", bytes);
            std::filesystem::rename(name + ".tmp", name);
        } else if (afterwards == "append") {
            std::ofstream(name, std::ios::app | std::ios::binary) << 'x';
        } else if (afterwards == "garble") {
            std::string j = ReadBytes(path);
            j[3] = 'X';
            WriteBytes(path, j);
        } else if (afterwards == "cut") {
            WriteBytes(path, ReadBytes(path).substr(0, 30));
        }
        const std::string journalBytes = ReadBytes(path);

        Database db;
        DatabaseFile dbFile(db);
        QVERIFY(dbFile.open(name).holdsFile());
        ChangeJournal journal(dbFile);
        const ChangeJournal::Found found = journal.find();
        QCOMPARE(int(found.what), what);
        using What = ChangeJournal::Found::What;
        const std::vector<std::string> beside = Beside(dir);
        switch (static_cast<What>(what)) {
        case What::Belongs:
            QCOMPARE(int(catalogue::notice(found).kind), int(Notice::Kind::Question));
            QCOMPARE_EQ(catalogue::notice(found).caption, std::string("Potvrda"));
            QVERIFY(
                catalogue::notice(found).text.starts_with("Pronadjene su nesacuvane izmene od "));
            QVERIFY(catalogue::notice(found).text.ends_with(". Da li zelite da ih vratite?"));
            QCOMPARE_EQ(found.reading.records.size(), size_t{2});
            QVERIFY(beside == std::vector<std::string>{"pitanja_user.dat.izmene"});
            break;
        case What::SetAside: {
            QCOMPARE(int(catalogue::notice(found).kind), int(Notice::Kind::Warning));
            QCOMPARE_EQ(beside.size(), size_t{1});
            const std::string& aside = beside[0];
            // pitanja_user.dat.izmene-2026-12-16-104500, the bytes as they were
            QVERIFY2(aside.starts_with("pitanja_user.dat.izmene-20") &&
                         aside.size() == std::string("pitanja_user.dat.izmene-").size() + 17,
                     aside.c_str());
            QCOMPARE_EQ(ReadBytes(dir.File(aside)), journalBytes);
            QVERIFY2(catalogue::notice(found).text.find(dir.File(aside)) != std::string::npos,
                     catalogue::notice(found).text.c_str());
            QVERIFY(catalogue::notice(found).text.find(
                        afterwards == "garble" ? "ne moze da se procita"
                                               : "promenjena ili zamenjena") != std::string::npos);
            break;
        }
        case What::Nothing:
            QVERIFY(catalogue::notice(found).isEmpty());
            QVERIFY(beside.empty());
            break;
        }
        QVERIFY(Contents(db) == kStart);
        QVERIFY(!db.isModified());
    }

    // On a file system without hard links (FAT) the record is renamed aside instead.
    void keptAsideWithoutHardLinks() {
        struct NoLinks : FileOps {
            int link(const char*, const char*) override {
                errno = EPERM;
                return -1;
            }
        } ops;
        TempDir dir;
        const std::string name = dir.File("pitanja_user.dat");
        WriteBytes(name, Encode(kStart));
        WriteBytes(name + ".izmene", "not a record of changes, but long enough to be read as one"
                                     " and refused");
        Database db;
        DatabaseFile dbFile(db);
        QVERIFY(dbFile.open(name).holdsFile());
        ChangeJournal journal(dbFile, ops);
        const ChangeJournal::Found found = journal.find();
        QCOMPARE(int(found.what), int(ChangeJournal::Found::What::SetAside));
        QVERIFY(!std::filesystem::exists(name + ".izmene"));
        const size_t at = catalogue::notice(found).text.find("sacuvan kao " + name + ".izmene-20");
        QVERIFY2(at != std::string::npos, catalogue::notice(found).text.c_str());
        const std::string aside = catalogue::notice(found).text.substr(at + 12, name.size() + 25);
        QVERIFY2(ReadBytes(aside).starts_with("not a record"), aside.c_str());
    }

    // Restoring: the lists as the commands left them, Modified set, and the same record goes on
    // (a torn last record cut off first, so that the next one is read back after it).
    void restoreAppliesAndGoesOnWritingTheSameRecord() {
        TempDir dir;
        const std::string name = dir.File("pitanja_user.dat");
        const std::string path = name + ".izmene";
        WriteBytes(name, Encode(kStart));
        int64_t firstChange = 0;
        {
            Database db;
            DatabaseFile dbFile(db);
            QVERIFY(dbFile.open(name).holdsFile());
            ChangeJournal journal(dbFile);
            journal.aboutToApply(Cmd(CommandKind::Delete, 1, 0));
            db.list(1).deleteQuestion(db.list(1).at(0));
            journal.aboutToApply(Cmd(CommandKind::Move, 4, 0, nullptr, nullptr, 2));
            firstChange = journal::read(systemFileOps(), path).firstChange;
        }
        // A third record, torn.
        {
            const std::string torn = journal::encodeRecord(Rec(RecordKind::DeleteAll, 2, 0));
            std::ofstream(path, std::ios::app | std::ios::binary) << torn.substr(0, 9);
        }
        Database db;
        DatabaseFile dbFile(db);
        QVERIFY(dbFile.open(name).holdsFile());
        ChangeJournal journal(dbFile);
        ChangeJournal::Found found = journal.find();
        QCOMPARE(int(found.what), int(ChangeJournal::Found::What::Belongs));
        QVERIFY(found.reading.tornTail);
        QVERIFY(journal.restore(found.reading));
        QVERIFY(db.isModified());
        const Levels expected = {
            {Q("drugo", "o", "a", "b", "c")},
            {Q("jedino", "o", "a", "b", "c"), Q("cetvrto", "o", "a", "b", "c")},
            {},
            {Q("peto", "o", "a", "b", "c")}};
        QVERIFY(Contents(db) == expected);
        QVERIFY(journal.isWriting());
        journal.aboutToApply(Cmd(CommandKind::Delete, 4, 0));
        const journal::Reading read = journal::read(systemFileOps(), path);
        QCOMPARE_EQ(read.records.size(), size_t{3});
        QVERIFY(read.records[2] == Rec(RecordKind::Delete, 4, 0));
        QVERIFY(!read.tornTail);
        QCOMPARE_EQ(read.firstChange, firstChange);
    }

    // Every record is checked before the user is asked, against the rules of the commands that
    // write them: one that fails is named, nothing is applied, the record is kept aside.
    void recordsThatNoCommandWritesAreNamedBeforeAsking_data() {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("why");
        const char* names[] = {"question past the end", "new question of 300 bytes",
                               "change of nine texts of 65,535 bytes",
                               "new question without answer", "category of 256 bytes"};
        const char* why[] = {"izmena broj 2 od 2 ne odgovara bazi: u nivou III nema pitanja broj 6",
                             "izmena broj 1 od 2 ne odgovara bazi: tekst \"pitanje\" ima 300 "
                             "znakova, a moze najvise 254",
                             "izmena broj 2 od 2 ne odgovara bazi: tekst \"pitanje\" ima 65535 "
                             "znakova, a moze najvise 255",
                             "izmena broj 1 od 1 ne odgovara bazi: nedostaje obavezan tekst "
                             "\"odgovor\"",
                             "izmena broj 1 od 1 ne odgovara bazi: tekst \"kategorija\" ima 256 "
                             "znakova, a moze najvise 255"};
        for (int i = 0; i < 5; ++i)
            QTest::newRow(names[i]) << i << QString::fromLatin1(why[i]);
    }
    void recordsThatNoCommandWritesAreNamedBeforeAsking() {
        QFETCH(int, which);
        QFETCH(QString, why);
        auto noAnswer = Nine("bez odgovora");
        noAnswer[1].clear();
        const std::vector<std::vector<JournalRecord>> cases = {
            {Rec(RecordKind::Delete, 1, 0), Rec(RecordKind::Delete, 3, 5)},
            {Rec(RecordKind::Add, 1, 2, Nine(std::string(300, 'q'))),
             Rec(RecordKind::Delete, 1, 0)},
            {Rec(RecordKind::Delete, 1, 0),
             Rec(RecordKind::Change, 4, 1, std::vector<std::string>(9, std::string(65535, 'x')))},
            {Rec(RecordKind::Add, 2, 1, noAnswer)},
            {Rec(RecordKind::SetCategory, 4, 0, {std::string(256, 'k')})},
        };
        TempDir dir;
        const std::string name = dir.File("pitanja_user.dat");
        WriteBytes(name, Encode(kStart));
        Database db;
        DatabaseFile dbFile(db);
        QVERIFY(dbFile.open(name).holdsFile());
        struct stat st;
        QCOMPARE_EQ(::fstat(dbFile.held()->descriptor(), &st), 0);
        std::string bytes = journal::encodeHeader(FileIdentity::of(st), 1'790'000'000);
        for (const JournalRecord& r : cases[static_cast<size_t>(which)])
            bytes += journal::encodeRecord(r);
        WriteBytes(name + ".izmene", bytes);

        ChangeJournal journal(dbFile);
        const ChangeJournal::Found found = journal.find();
        QCOMPARE(int(found.what), int(ChangeJournal::Found::What::SetAside));
        QCOMPARE(int(catalogue::notice(found).kind), int(Notice::Kind::Warning));
        QVERIFY2(catalogue::notice(found).text.find(why.toStdString()) != std::string::npos,
                 catalogue::notice(found).text.c_str());
        QVERIFY(catalogue::notice(found).text.find("Nijedna izmena nije vracena.") !=
                std::string::npos);
        QVERIFY(Contents(db) == kStart);
        QVERIFY(!db.isModified());
        QVERIFY(!std::filesystem::exists(name + ".izmene"));
        QVERIFY(!journal.isWriting());
        // Kept aside whole.
        size_t aside = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
            if (e.path().filename().string().starts_with("pitanja_user.dat.izmene-")) {
                ++aside;
                QCOMPARE_EQ(ReadBytes(e.path().string()), bytes);
            }
        QCOMPARE_EQ(aside, size_t{1});
    }

    // What is not a record the program can have written is set aside, with a message, without
    // being read: a pipe with no writer (which would hold a read open for good), a directory, a
    // record larger than the program writes (a sparse file of 1 GiB), and one damaged in the
    // middle.
    void recordsThatCannotBeReadAreSetAsideWithAWord_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("said");
        QTest::newRow("pipe") << "fifo"
                              << "nije obicna datoteka";
        QTest::newRow("directory") << "dir"
                                   << "nije obicna datoteka";
        QTest::newRow("sparse 1 GiB") << "sparse"
                                      << "je veci od 64 MB";
        QTest::newRow("damaged in the middle")
            << "damaged"
            << "ostecen: posle 1 ispravnih izmena dolazi jedna koja ne moze da se procita";
    }
    void recordsThatCannotBeReadAreSetAsideWithAWord() {
        QFETCH(QString, kind);
        QFETCH(QString, said);
        TempDir dir;
        const std::string name = dir.File("pitanja_user.dat");
        const std::string path = name + ".izmene";
        WriteBytes(name, Encode(kStart));
        struct ReadCounting : FileOps {
            size_t bytesRead = 0;
            ssize_t pread(int fd, void* buf, size_t count, off_t offset) override {
                const ssize_t n = FileOps::pread(fd, buf, count, offset);
                bytesRead += n > 0 ? static_cast<size_t>(n) : 0;
                return n;
            }
        } ops;
        Database db;
        DatabaseFile dbFile(db);
        QVERIFY(dbFile.open(name).holdsFile());
        if (kind == "fifo") {
            QCOMPARE_EQ(::mkfifo(path.c_str(), 0600), 0);
        } else if (kind == "dir") {
            std::filesystem::create_directory(path);
        } else if (kind == "sparse") {
            struct stat st;
            QCOMPARE_EQ(::fstat(dbFile.held()->descriptor(), &st), 0);
            WriteBytes(path, journal::encodeHeader(FileIdentity::of(st), 0));
            QCOMPARE_EQ(::truncate(path.c_str(), off_t{1} << 30), 0);
        } else {
            struct stat st;
            QCOMPARE_EQ(::fstat(dbFile.held()->descriptor(), &st), 0);
            std::string bytes = journal::encodeHeader(FileIdentity::of(st), 0);
            bytes += journal::encodeRecord(Rec(RecordKind::Delete, 1, 0));
            std::string bad = journal::encodeRecord(Rec(RecordKind::Delete, 4, 0));
            bad[bad.size() - 1] ^= 1;
            bytes += bad;
            bytes += journal::encodeRecord(Rec(RecordKind::Delete, 4, 0));
            bytes += journal::encodeRecord(Rec(RecordKind::DeleteAll, 2, 0));
            WriteBytes(path, bytes);
        }

        // A read that waits for a writer would hold the start for good: a writer comes after a
        // while, and the test fails if it was needed.
        std::atomic<bool> done{false};
        std::atomic<bool> unblocked{false};
        std::thread watchdog([&] {
            for (int i = 0; i < 100 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (!done && kind == "fifo") {
                unblocked = true;
                const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    ::close(fd);
            }
        });
        ChangeJournal journal(dbFile, ops);
        const ChangeJournal::Found found = journal.find();
        done = true;
        watchdog.join();
        QVERIFY2(!unblocked, "the start waited for a writer of the record");
        QCOMPARE(int(found.what), int(ChangeJournal::Found::What::SetAside));
        QCOMPARE(int(catalogue::notice(found).kind), int(Notice::Kind::Warning));
        QVERIFY2(catalogue::notice(found).text.find(said.toStdString()) != std::string::npos,
                 catalogue::notice(found).text.c_str());
        QVERIFY2(catalogue::notice(found).text.find("sacuvan kao " + path + "-20") !=
                     std::string::npos,
                 catalogue::notice(found).text.c_str());
        QVERIFY(!std::filesystem::exists(path));
        if (kind == "sparse")
            QCOMPARE_EQ(ops.bytesRead, size_t{0});
        QVERIFY(Contents(db) == kStart);
    }

    // A save marks the record before its new file takes the name: killed between the rename and
    // the record's removal, the next start finds the changes in the file and removes the record
    // without a word. Killed before the rename (or a rename that failed), the file is the old one
    // and the changes are offered back, as before.
    void aSaveKilledBeforeTheRecordWentRaisesNoAlarm_data() {
        QTest::addColumn<bool>("renamed");
        QTest::newRow("killed after the rename") << true;
        QTest::newRow("rename failed") << false;
    }
    void aSaveKilledBeforeTheRecordWentRaisesNoAlarm() {
        QFETCH(bool, renamed);
        struct NoRename : FileOps {
            bool refuse = false;
            int rename(const char* from, const char* to) override {
                if (refuse) {
                    errno = EIO;
                    return -1;
                }
                return FileOps::rename(from, to);
            }
        } ops;
        ops.refuse = !renamed;
        TempDir dir;
        const std::string name = dir.File("pitanja_user.dat");
        const std::string path = name + ".izmene";
        WriteBytes(name, Encode(kStart));
        {
            Database db;
            DatabaseFile dbFile(db, ops);
            QVERIFY(dbFile.open(name).holdsFile());
            ChangeJournal journal(dbFile);
            dbFile.setSaveObserver(&journal);
            journal.aboutToApply(Cmd(CommandKind::Delete, 1, 0));
            db.list(1).deleteQuestion(db.list(1).at(0));
            db.markAsModified();
            QCOMPARE_EQ(dbFile.save().saved(), renamed);
            // Killed here: the record is not removed.
        }
        QVERIFY(std::filesystem::exists(path));
        Database db;
        DatabaseFile dbFile(db);
        QVERIFY(dbFile.open(name).holdsFile());
        ChangeJournal journal(dbFile);
        const ChangeJournal::Found found = journal.find();
        const std::vector<std::string> beside = Beside(dir);
        if (renamed) {
            QCOMPARE(int(found.what), int(ChangeJournal::Found::What::Nothing));
            QVERIFY2(catalogue::notice(found).isEmpty(), catalogue::notice(found).text.c_str());
            QVERIFY(beside.empty());
            QCOMPARE_EQ(Contents(db)[0].size(), size_t{1});
        } else {
            QCOMPARE(int(found.what), int(ChangeJournal::Found::What::Belongs));
            QCOMPARE_EQ(found.reading.records.size(), size_t{1});
            QVERIFY(journal.restore(found.reading));
            QCOMPARE_EQ(Contents(db)[0].size(), size_t{1});
        }
    }

    // A level given back after a save is written as parts and the record that takes them, in one
    // write: a kill or a power cut in the middle leaves whole parts and no such record. What is
    // cut there never took effect: no question at the start, the record kept aside without a
    // word, the lists as the file has them; changes recorded before it are still offered, alone.
    void aLevelGivenBackCutShortIsNoUnsavedChange_data() {
        QTest::addColumn<bool>("changeBefore");
        QTest::newRow("the cut entry the first") << false;
        QTest::newRow("a change before it") << true;
    }
    void aLevelGivenBackCutShortIsNoUnsavedChange() {
        QFETCH(bool, changeBefore);
        TempDir dir;
        const std::string name = dir.File("pitanja_user.dat");
        const std::string path = name + ".izmene";
        WriteBytes(name, Encode(kStart));
        auto level = std::make_shared<QuestionList>();
        for (int i = 0; i < 600; ++i) // three parts
            level->add(MakeQ("vraceno " + std::to_string(i)));
        {
            Database db;
            DatabaseFile dbFile(db);
            QVERIFY(dbFile.open(name).holdsFile());
            ChangeJournal journal(dbFile);
            if (changeBefore)
                journal.aboutToApply(Cmd(CommandKind::Delete, 1, 0));
            journal.aboutToApply(Command::restoreLevel(3, level));
        }
        const std::string whole = ReadBytes(path);
        // Where each record ends, after the header: the parts, then the record that takes them.
        std::vector<size_t> ends;
        for (size_t pos = journal::HeaderSize; pos < whole.size();) {
            const size_t n = static_cast<unsigned char>(whole[pos]) |
                             static_cast<unsigned char>(whole[pos + 1]) << 8 |
                             static_cast<unsigned char>(whole[pos + 2]) << 16;
            pos += 8 + n;
            ends.push_back(pos);
        }
        const size_t first = changeBefore ? 1 : 0;
        QCOMPARE_EQ(ends.size(), first + 4);
        std::vector<size_t> cuts;
        for (size_t i = first; i + 1 < ends.size(); ++i) {
            cuts.push_back(ends[i]);         // at a part's end
            cuts.push_back(ends[i] + 5);     // in the next record's frame
            cuts.push_back(ends[i + 1] - 1); // one byte short of the next record
        }
        if (!changeBefore)
            cuts.push_back(journal::HeaderSize + 100); // inside the first part
        for (const size_t cut : cuts) {
            WriteBytes(path, whole.substr(0, cut));
            Database db;
            DatabaseFile dbFile(db);
            QVERIFY(dbFile.open(name).holdsFile());
            ChangeJournal journal(dbFile);
            const ChangeJournal::Found found = journal.find();
            const std::vector<std::string> beside = Beside(dir);
            const std::string at = "cut at " + std::to_string(cut);
            if (changeBefore) {
                QVERIFY2(found.what == ChangeJournal::Found::What::Belongs, at.c_str());
                QCOMPARE_EQ(found.reading.records.size(), size_t{1});
                QVERIFY(journal.restore(found.reading));
                QCOMPARE_EQ(Contents(db)[0].size(), size_t{1});
                QVERIFY(Contents(db)[2].empty());
                journal.release();
                QCOMPARE_EQ(beside.size(), size_t{1});
            } else {
                QVERIFY2(found.what == ChangeJournal::Found::What::Nothing, at.c_str());
                QVERIFY2(catalogue::notice(found).isEmpty(), at.c_str());
                QVERIFY(Contents(db) == kStart);
                // Kept aside as it was cut, never under the record's own name.
                QVERIFY2(!std::filesystem::exists(path), at.c_str());
                for (const std::string& b : beside)
                    std::filesystem::remove(dir.File(b));
            }
        }
    }

    // Changes dropped where the record cannot be removed (a folder that cannot be written): the
    // user is told, the record says they were dropped, and the next start does not offer them.
    // When even that cannot be written, the message says they will be offered again.
    void droppedChangesThatCannotBeRemovedAreNotOfferedAgain_data() {
        QTest::addColumn<bool>("markable");
        QTest::newRow("record still writable") << true;
        QTest::newRow("record not writable either") << false;
    }
    void droppedChangesThatCannotBeRemovedAreNotOfferedAgain() {
        QFETCH(bool, markable);
        struct Refusing : FileOps {
            bool refuse = false;
            bool refuseWrites = false;
            int unlink(const char* path) override {
                if (refuse && std::string(path).ends_with(".izmene")) {
                    errno = EACCES;
                    return -1;
                }
                return FileOps::unlink(path);
            }
            ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset) override {
                if (refuseWrites) {
                    errno = EBADF;
                    return -1;
                }
                return FileOps::pwrite(fd, buf, count, offset);
            }
        } ops;
        TempDir dir;
        const std::string name = dir.File("pitanja_user.dat");
        const std::string path = name + ".izmene";
        WriteBytes(name, Encode(kStart));
        {
            Database db;
            DatabaseFile dbFile(db);
            QVERIFY(dbFile.open(name).holdsFile());
            ChangeJournal journal(dbFile, ops);
            journal.aboutToApply(Cmd(CommandKind::Delete, 1, 0));
            ops.refuse = true;
            ops.refuseWrites = !markable;
            const auto discarded = journal.discard();
            QVERIFY(!discarded);
            QCOMPARE_EQ(discarded.error().marked, markable);
            const Notice notice = catalogue::notice(discarded.error());
            QCOMPARE(int(notice.kind), int(Notice::Kind::Warning));
            const std::string head = "Zapis nesacuvanih izmena " + path +
                                     " ne moze da se obrise: u folder " + dir.Path().string() +
                                     " ne moze da se upisuje (nemate dozvolu za pisanje u njega).";
            QVERIFY2(notice.text.starts_with(head), notice.text.c_str());
            QVERIFY2(notice.text.find(markable ? "nece ponuditi pri sledecem pokretanju"
                                               : "ponuditi da vrati odbacene izmene") !=
                         std::string::npos,
                     notice.text.c_str());
        }
        QVERIFY(std::filesystem::exists(path));
        Database db;
        DatabaseFile dbFile(db);
        QVERIFY(dbFile.open(name).holdsFile());
        ChangeJournal journal(dbFile);
        const ChangeJournal::Found found = journal.find();
        if (markable) {
            QCOMPARE(int(found.what), int(ChangeJournal::Found::What::Nothing));
            QVERIFY(catalogue::notice(found).isEmpty());
            QVERIFY(!std::filesystem::exists(path)); // the folder lets it go now
        } else {
            QCOMPARE(int(found.what), int(ChangeJournal::Found::What::Belongs));
        }
        QVERIFY(Contents(db) == kStart);
    }
};

QTEST_GUILESS_MAIN(JournalTests)
#include "journal_tests.moc"
