// A file written behind the lock: the lock is advisory, and a program that ignores it can write
// the database file in place while the editor holds it. A save notices (the size and the
// modification time the held descriptor sees, against what was read or last saved), asks before
// it replaces what the other program wrote, and on a Yes keeps that file beside the new one under
// the name the question gave; a No writes nothing. A replacement by rename is the name's own
// question, as before.
#include "support/store_support.h"

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace storetest;

namespace {

const Levels kStart = {{Q("prvo", "o", "a", "b", "c")}, {Q("drugo", "o", "a", "b", "c")}, {}, {}};

// Writes bytes into the file in place, as a program that ignores the lock does.
void WriteInPlace(const std::string& name, const std::string& bytes, bool truncate) {
    const int fd = ::open(name.c_str(), O_WRONLY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    QCOMPARE_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
    if (truncate)
        QCOMPARE_EQ(::ftruncate(fd, static_cast<off_t>(bytes.size())), 0);
    ::close(fd);
}

Levels Many(int n) {
    Levels l(4);
    for (int i = 0; i < n; ++i)
        l[0].push_back(Q("tudje " + std::to_string(i), "o", "a", "b", "c"));
    return l;
}

} // namespace

class WrittenBehindTests : public QObject {
    Q_OBJECT

private slots:
    void saveAsksBeforeReplacingWhatAnotherProgramWrote_data() {
        QTest::addColumn<QString>("behind");
        QTest::addColumn<bool>("asks");
        QTest::newRow("nothing") << "" << false;
        QTest::newRow("more questions written in place") << "grow" << true;
        QTest::newRow("the same size written in place") << "same size" << true;
        QTest::newRow("cut shorter") << "shrink" << true;
        QTest::newRow("only its modification time set") << "touch" << true;
    }
    void saveAsksBeforeReplacingWhatAnotherProgramWrote() {
        QFETCH(QString, behind);
        QFETCH(bool, asks);
        TempDir dir;
        const std::string name = dir.File("pitanja_user.dat");
        const std::string start = Encode(kStart);
        WriteBytes(name, start);
        for (const DatabaseFile::Reading reading :
             {DatabaseFile::Reading::WhenNeeded, DatabaseFile::Reading::AtOnce}) {
            WriteBytes(name, start);
            Database db;
            DatabaseFile dbFile(db);
            QVERIFY(dbFile.open(name, reading).holdsFile());
            db.list(1).add(Make(Q("moje", "o", "a", "b", "c")));
            db.markAsModified();
            const Levels mine = Contents(db);
            usleep(2000); // a new modification time must differ from the old one
            std::string theirs = start;
            if (behind == "grow")
                theirs = Encode(Many(120));
            else if (behind == "same size")
                theirs[theirs.size() - 1] = 'X';
            else if (behind == "shrink")
                theirs = Encode(Levels(4));
            if (behind == "touch")
                QCOMPARE_EQ(::utimensat(AT_FDCWD, name.c_str(), nullptr, 0), 0);
            else if (!behind.isEmpty())
                WriteInPlace(name, theirs, behind == "shrink");
            const std::time_t asked = std::time(nullptr);
            const SaveResult first = dbFile.save(0, asked);
            if (!asks) {
                QVERIFY(first.saved());
                continue;
            }
            QCOMPARE(int(first.outcome), int(SaveResult::Outcome::NeedsConsent));
            QCOMPARE(int(first.reason), int(SaveResult::Reason::WrittenBehind));
            const Notice question = catalogue::notice(first);
            QCOMPARE(int(question.kind), int(Notice::Kind::Question));
            QCOMPARE_EQ(question.text, "Datoteku " + name +
                                           " je u medjuvremenu promenio drugi program. Da li "
                                           "zelite da je zamenite bazom pitanja? Datoteka kakvu je "
                                           "ostavio drugi program ce ostati sacuvana kao " +
                                           first.keepAs + ".");
            QVERIFY2(first.keepAs.starts_with(name + ".promenjena-20"), first.keepAs.c_str());
            // A No: nothing written, nothing kept.
            QCOMPARE_EQ(ReadBytes(name), theirs);
            QVERIFY(!std::filesystem::exists(first.keepAs));
            QVERIFY(db.isModified());
            // A Yes: the other program's file kept under the name the question gave.
            QVERIFY(dbFile.save(first.consent, asked).saved());
            QCOMPARE_EQ(ReadBytes(first.keepAs), theirs);
            dbFile.close();
            Database reopened;
            DatabaseFile reopenedFile(reopened);
            QVERIFY(reopenedFile.open(name).holdsFile());
            QVERIFY(Contents(reopened) == mine);
            std::filesystem::remove(first.keepAs);
        }
    }

    // What a save wrote is the file's new state: the next save asks nothing, until another
    // program writes again.
    void theSavedFileIsWhatTheNextSaveComparesWith() {
        TempDir dir;
        const std::string name = dir.File("pitanja_user.dat");
        WriteBytes(name, Encode(kStart));
        Database db;
        DatabaseFile dbFile(db);
        QVERIFY(dbFile.open(name).holdsFile());
        db.list(2).add(Make(Q("moje", "o", "a", "b", "c")));
        db.markAsModified();
        QVERIFY(dbFile.save().saved());
        usleep(2000);
        db.list(2).add(Make(Q("jos", "o", "a", "b", "c")));
        db.markAsModified();
        QVERIFY(dbFile.save().saved());
        usleep(2000);
        WriteInPlace(name, Encode(Many(3)), true);
        db.markAsModified();
        QCOMPARE(int(dbFile.save().reason), int(SaveResult::Reason::WrittenBehind));
    }
};

QTEST_GUILESS_MAIN(WrittenBehindTests)
#include "written_behind_tests.moc"
