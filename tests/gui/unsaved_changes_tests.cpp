// Unsaved work that survives an abnormal end, through the real window: every command is recorded
// beside the database as it is made; a window that ends without saving (freed, killed, told to end
// by a signal) leaves the record, and the next start asks whether to bring the changes back; Yes
// gives the database exactly as it was, still unsaved, No drops them; a record of a file changed
// since is never applied but kept aside. The record goes with the changes: a save, a No at leaving
// or at a reopen. A record that cannot be written is told once and the command still happens. The
// session manager's logout asks the leave question. A child process runs the editor and is killed
// (SIGKILL) or told to end (SIGTERM, SIGHUP, SIGINT), also in the middle of a command.
#include "support/journal_edits.h"
#include "support/messagebox_script.h"

#include "core/databasefile.h"
#include "core/journal.h"
#include "gui/resources.h"
#include "gui/style.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <thread>

using journaltest::Edit;

namespace {

WindowParts* W() {
    return MainWindowFixture::W();
}

std::string JournalPath(const MainWindowFixture& f) {
    return f.DbPath() + ".izmene";
}

bool Exists(const std::string& path) {
    return std::filesystem::exists(path);
}

// The names in the database's directory other than the database.
QStringList Beside(const MainWindowFixture& f) {
    QStringList out;
    for (const auto& e : std::filesystem::directory_iterator(f.dir.path().toStdString()))
        if (e.path().filename() != "pitanja_user.dat")
            out << QString::fromStdString(e.path().filename().string());
    out.sort();
    return out;
}

// The question the start asks about a record of this file.
bool IsRecoveryQuestion(const AskedBox& box) {
    static const QRegularExpression text(
        QStringLiteral("^Pronadjene su nesacuvane izmene od \\d\\d\\.\\d\\d\\.\\d{4}\\. "
                       "\\d\\d:\\d\\d:\\d\\d\\. Da li zelite da ih vratite\\?$"));
    return box.kind == BoxKind::Question && box.caption == "Potvrda" &&
           text.match(QString::fromStdString(box.text)).hasMatch();
}

// Level I's questions as the list shows them.
QStringList StoredCaptions(int level) {
    QStringList out;
    const QuestionList& l = W()->database().list(level);
    for (int i = 0; i < l.count(); ++i)
        out << fromCp1250(std::string(l.at(i)->Pitanje));
    return out;
}

} // namespace

class UnsavedChangesTests : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        resources::init();
        style::registerTahoma();
    }

    // Each command, and all of them together, on a sorted list: the window freed unsaved (as a kill
    // leaves it), the next start asks, and Yes brings back exactly what the commands made, unsaved,
    // with the list of level I shown; the save then writes it and the record goes.
    void eachCommandComesBackAfterAnEnd_data() {
        QTest::addColumn<int>("edit");
        QTest::newRow("new question") << int(Edit::Add);
        QTest::newRow("change") << int(Edit::Change);
        QTest::newRow("category") << int(Edit::Category);
        QTest::newRow("delete") << int(Edit::Delete);
        QTest::newRow("delete all") << int(Edit::DeleteAll);
        QTest::newRow("move") << int(Edit::Move);
        QTest::newRow("all of them") << -1;
    }
    void eachCommandComesBackAfterAnEnd() {
        QFETCH(int, edit);
        MainWindowFixture f;
        const std::string original = DatabaseImage(journaltest::Start());
        std::string expected;
        {
            MessageBoxScript boxes;
            for (int i = 0; i < 8; ++i)
                boxes.Answer(Answer::Yes);
            f.Start(&original);
            QVERIFY(!Exists(JournalPath(f)));
            if (edit < 0)
                journaltest::MakeAll(W());
            else
                journaltest::Make(W(), static_cast<Edit>(edit));
            expected = journaltest::ImageOf(W()->database());
            QVERIFY(expected != original);
            QVERIFY(W()->database().isModified());
            QVERIFY(Exists(JournalPath(f)));
            f.Stop();
        }
        QCOMPARE_EQ(ReadFile(f.DbPath()), original);

        MessageBoxScript boxes;
        boxes.Answer(Answer::Yes);
        f.Start();
        QCOMPARE_EQ(boxes.asked.size(), size_t{1});
        QVERIFY2(IsRecoveryQuestion(boxes.asked[0]), boxes.asked[0].text.c_str());
        QCOMPARE_EQ(journaltest::ImageOf(W()->database()), expected);
        QVERIFY(W()->database().isModified());
        QCOMPARE(W()->cmbVrsta->currentIndex(), 0);
        QCOMPARE(MainWindowFixture::Captions(), StoredCaptions(1));
        int total = 0;
        for (int level = 1; level <= 4; ++level)
            total += W()->database().list(level).count();
        QCOMPARE(MainWindowFixture::StatusText(1), QStringLiteral("Ukupno pitanja: %1").arg(total));
        QCOMPARE_EQ(ReadFile(f.DbPath()), original);

        W()->Sacuvaj1->trigger();
        QCOMPARE_EQ(ReadFile(f.DbPath()), expected);
        QVERIFY(!W()->database().isModified());
        QVERIFY(Beside(f).isEmpty());
    }

    // No drops the changes and their record: the file's questions, nothing unsaved, and the next
    // start asks nothing.
    void noDropsTheChanges() {
        MainWindowFixture f;
        const std::string original = DatabaseImage(journaltest::Start());
        {
            MessageBoxScript boxes;
            boxes.Answer(Answer::Yes).Answer(Answer::Yes).Answer(Answer::Yes);
            f.Start(&original);
            journaltest::MakeAll(W());
            f.Stop();
        }
        {
            MessageBoxScript boxes;
            boxes.Answer(Answer::No);
            f.Start();
            QCOMPARE_EQ(boxes.asked.size(), size_t{1});
            QVERIFY(IsRecoveryQuestion(boxes.asked[0]));
            QCOMPARE_EQ(journaltest::ImageOf(W()->database()), original);
            QVERIFY(!W()->database().isModified());
            QVERIFY(Beside(f).isEmpty());
            f.Stop();
        }
        MessageBoxScript boxes;
        f.Start();
        QVERIFY(boxes.asked.empty());
    }

    // A record of the file as it was before something else changed or replaced it is never
    // applied: the start says so, keeps the record aside under a dated name, and opens the file
    // as it is.
    void recordOfAChangedFileIsKeptAside_data() {
        QTest::addColumn<bool>("replace");
        QTest::newRow("written again in place") << false;
        QTest::newRow("replaced by a rename") << true;
    }
    void recordOfAChangedFileIsKeptAside() {
        QFETCH(bool, replace);
        MainWindowFixture f;
        const std::string original = DatabaseImage(journaltest::Start());
        {
            MessageBoxScript boxes;
            f.Start(&original);
            journaltest::Make(W(), Edit::Add);
            f.Stop();
        }
        const std::string journalBytes = ReadFile(JournalPath(f));
        // Another program's version of the file: one question fewer.
        auto other = journaltest::Start();
        other[0].pop_back();
        const std::string otherImage = DatabaseImage(other);
        if (replace) {
            WriteFile(f.DbPath() + ".tmp", otherImage);
            std::filesystem::rename(f.DbPath() + ".tmp", f.DbPath());
        } else {
            WriteFile(f.DbPath(), otherImage);
        }

        MessageBoxScript boxes;
        boxes.Answer(Answer::Yes); // would apply it, were it asked
        f.Start();
        QCOMPARE_EQ(boxes.asked.size(), size_t{1});
        QCOMPARE(int(boxes.asked[0].kind), int(BoxKind::Warning));
        QVERIFY2(boxes.asked[0].text.find("je od tada promenjena ili zamenjena, pa izmene nisu "
                                          "vracene. Zapis izmena je sacuvan kao ") !=
                     std::string::npos,
                 boxes.asked[0].text.c_str());
        QCOMPARE_EQ(journaltest::ImageOf(W()->database()), otherImage);
        QVERIFY(!W()->database().isModified());
        const QStringList beside = Beside(f);
        QCOMPARE(beside.size(), 1);
        QVERIFY2(beside[0].contains(QRegularExpression(
                     QStringLiteral("^pitanja_user\\.dat\\.izmene-\\d{4}-\\d\\d-\\d\\d-\\d{6}$"))),
                 qPrintable(beside[0]));
        QVERIFY(boxes.asked[0].text.find(beside[0].toStdString()) != std::string::npos);
        QCOMPARE_EQ(ReadFile(f.dir.filePath(beside[0]).toStdString()), journalBytes);
    }

    // The record exists exactly while changes are unsaved: it goes with a save, a No at leaving
    // or at a reopen, and with a Yes there (which saves); a Cancel at leaving keeps it.
    void recordGoesWithTheChanges_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("kept");
        QTest::newRow("save") << "save" << -1 << false;
        QTest::newRow("leave, No") << "leave" << int(Answer::No) << false;
        QTest::newRow("leave, Yes") << "leave" << int(Answer::Yes) << false;
        QTest::newRow("leave, Cancel") << "leave" << int(Answer::Cancel) << true;
        QTest::newRow("reopen, No") << "reopen" << int(Answer::No) << false;
        QTest::newRow("reopen, Yes") << "reopen" << int(Answer::Yes) << false;
    }
    void recordGoesWithTheChanges() {
        QFETCH(QString, how);
        QFETCH(int, answer);
        QFETCH(bool, kept);
        MainWindowFixture f;
        MessageBoxScript boxes;
        f.Start(journaltest::Start());
        journaltest::Make(W(), Edit::Change);
        QVERIFY(Exists(JournalPath(f)));
        if (answer >= 0)
            boxes.Answer(static_cast<Answer>(answer));
        if (how == "save")
            W()->Sacuvaj1->trigger();
        else if (how == "leave")
            W()->window->close();
        else
            W()->mnmOtvori->trigger();
        QCOMPARE_EQ(Exists(JournalPath(f)), kept);
        QCOMPARE_EQ(Beside(f).size(), kept ? qsizetype{1} : qsizetype{0});
        // After a reopen nothing is unsaved and nothing is recorded, until the next change.
        if (how == "reopen") {
            QVERIFY(!W()->database().isModified());
            journaltest::Make(W(), Edit::Category);
            QVERIFY(Exists(JournalPath(f)));
        }
    }

    // A pipe where the record would be (no writer will ever come): the window comes up at once,
    // says that the record is no file and sets it aside, and opens the database as it is.
    void pipeAsTheRecordDoesNotHoldTheStart() {
        MainWindowFixture f;
        const std::string original = DatabaseImage(journaltest::Start());
        WriteFile(f.DbPath(), original);
        QCOMPARE_EQ(::mkfifo(JournalPath(f).c_str(), 0600), 0);
        // A start that waits for a writer is let go after a while, and the test fails.
        std::atomic<bool> started{false};
        std::atomic<bool> unblocked{false};
        std::thread watchdog([&] {
            for (int i = 0; i < 100 && !started; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (!started) {
                unblocked = true;
                const int fd = ::open(JournalPath(f).c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    ::close(fd);
            }
        });
        MessageBoxScript boxes;
        f.Start();
        started = true;
        watchdog.join();
        QVERIFY2(!unblocked, "the start waited for a writer of the record");
        QCOMPARE_EQ(boxes.asked.size(), size_t{1});
        QCOMPARE(int(boxes.asked[0].kind), int(BoxKind::Warning));
        QVERIFY2(boxes.asked[0].text.find("nije obicna datoteka") != std::string::npos,
                 boxes.asked[0].text.c_str());
        QCOMPARE_EQ(journaltest::ImageOf(W()->database()), original);
        QVERIFY(!Exists(JournalPath(f)));
    }

    // A record that cannot be written (here a directory stands where it would be made): the
    // command still happens, the user hears it once, and later commands are made silently.
    void recordThatCannotBeWrittenIsToldOnce() {
        MainWindowFixture f;
        MessageBoxScript boxes;
        f.Start(journaltest::Start());
        std::filesystem::create_directory(JournalPath(f));
        journaltest::Make(W(), Edit::Add);
        QCOMPARE_EQ(boxes.asked.size(), size_t{1});
        QCOMPARE(int(boxes.asked[0].kind), int(BoxKind::Error));
        QCOMPARE_EQ(boxes.asked[0].caption, std::string("Greska"));
        QVERIFY2(boxes.asked[0].text.starts_with("Izmene ne mogu da se zapisu u datoteku " +
                                                 JournalPath(f)),
                 boxes.asked[0].text.c_str());
        QCOMPARE_EQ(W()->database().list(1).count(), 4);
        QVERIFY(W()->database().isModified());
        journaltest::Make(W(), Edit::Change);
        journaltest::Make(W(), Edit::Category);
        QCOMPARE_EQ(boxes.asked.size(), size_t{1});
        QCOMPARE(MainWindowFixture::Captions().first(), QStringLiteral("Drugo izmenjeno"));
    }

    // A logout that lets the program ask: the leave question, as if the window were closed. Yes
    // saves, No leaves without the changes and drops their record, Cancel keeps the window and
    // cancels the logout. Nothing unsaved: nothing asked.
    void logoutAsksTheLeaveQuestion_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("edited");
        QTest::addColumn<bool>("left");
        QTest::newRow("Yes") << int(Answer::Yes) << true << true;
        QTest::newRow("No") << int(Answer::No) << true << true;
        QTest::newRow("Cancel") << int(Answer::Cancel) << true << false;
        QTest::newRow("nothing unsaved") << -1 << false << true;
    }
    void logoutAsksTheLeaveQuestion() {
        QFETCH(int, answer);
        QFETCH(bool, edited);
        QFETCH(bool, left);
        MainWindowFixture f;
        const std::string original = DatabaseImage(journaltest::Start());
        MessageBoxScript boxes;
        f.Start(&original);
        std::string expected = original;
        if (edited) {
            journaltest::Make(W(), Edit::Add);
            expected = journaltest::ImageOf(W()->database());
        }
        if (answer >= 0)
            boxes.Answer(static_cast<Answer>(answer));
        QCOMPARE_EQ(W()->window->leaveForSessionEnd(), left);
        QCOMPARE_EQ(boxes.asked.size(), size_t{edited ? 1u : 0u});
        if (edited) {
            QCOMPARE(int(boxes.asked[0].kind), int(BoxKind::QuestionWithCancel));
            QCOMPARE_EQ(boxes.asked[0].text,
                        std::string("Da li zelite da sacuvate promene pre zatvaranja programa?"));
        }
        QCOMPARE_EQ(ReadFile(f.DbPath()), answer == int(Answer::Yes) ? expected : original);
        QCOMPARE_EQ(W()->window->isVisible(), !left);
        QCOMPARE_EQ(Exists(JournalPath(f)), !left);
    }

    // The editor in a child process makes one edit of each kind and is then killed, or told to end
    // by a signal (also with the question dialog or a box open): the file is as it was, the
    // record complete, and the next start brings the changes back on Yes or drops them on No.
    void childEndedWithUnsavedChanges_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("answer");
        QTest::newRow("SIGKILL, Yes") << int(SIGKILL) << "idle" << int(Answer::Yes);
        QTest::newRow("SIGKILL, No") << int(SIGKILL) << "idle" << int(Answer::No);
        QTest::newRow("SIGTERM") << int(SIGTERM) << "idle" << int(Answer::Yes);
        QTest::newRow("SIGHUP") << int(SIGHUP) << "idle" << int(Answer::Yes);
        QTest::newRow("SIGINT") << int(SIGINT) << "idle" << int(Answer::Yes);
        QTest::newRow("SIGTERM, question dialog open")
            << int(SIGTERM) << "dialog" << int(Answer::Yes);
        QTest::newRow("SIGTERM, reopen box open") << int(SIGTERM) << "box" << int(Answer::Yes);
        QTest::newRow("SIGKILL, reopen box open") << int(SIGKILL) << "box" << int(Answer::Yes);
        QTest::newRow("SIGTERM while asked at start")
            << int(SIGTERM) << "start" << int(Answer::Yes);
    }
    void childEndedWithUnsavedChanges() {
        QFETCH(int, signal);
        QFETCH(QString, mode);
        QFETCH(int, answer);
        MainWindowFixture f;
        const std::string original = DatabaseImage(journaltest::Start());
        WriteFile(f.DbPath(), original);

        // Edits, then killed; for "start", started again and ended while it asks about them.
        const QStringList runs = mode == "start" ? QStringList{"idle", "start"} : QStringList{mode};
        for (const QString& run : runs) {
            const int sent = run == mode ? signal : SIGKILL;
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QStringLiteral(KV_JOURNAL_CHILD), {f.dir.path(), run});
            QVERIFY(child.waitForStarted());
            while (!child.readAllStandardOutput().contains("ready"))
                QVERIFY2(child.waitForReadyRead(60000), "the child did not get ready");
            QCOMPARE_EQ(::kill(static_cast<pid_t>(child.processId()), sent), 0);
            QVERIFY(child.waitForFinished(60000));
            if (sent == SIGKILL) {
                QCOMPARE(child.exitStatus(), QProcess::CrashExit);
            } else {
                QCOMPARE(child.exitStatus(), QProcess::NormalExit);
                QCOMPARE(child.exitCode(), 0);
            }
            QCOMPARE_EQ(ReadFile(f.DbPath()), original);
            QVERIFY(Exists(JournalPath(f)));
        }
        const std::string expected = ReadFile(f.dir.filePath("expected.dat").toStdString());
        QVERIFY(!expected.empty() && expected != original);
        std::filesystem::remove(f.dir.filePath("expected.dat").toStdString());

        MessageBoxScript boxes;
        boxes.Answer(static_cast<Answer>(answer));
        f.Start();
        QCOMPARE_EQ(boxes.asked.size(), size_t{1});
        QVERIFY2(IsRecoveryQuestion(boxes.asked[0]), boxes.asked[0].text.c_str());
        if (answer == int(Answer::Yes)) {
            QCOMPARE_EQ(journaltest::ImageOf(W()->database()), expected);
            QVERIFY(W()->database().isModified());
            QVERIFY(Exists(JournalPath(f)));
        } else {
            QCOMPARE_EQ(journaltest::ImageOf(W()->database()), original);
            QVERIFY(!W()->database().isModified());
            QVERIFY(Beside(f).isEmpty());
        }
    }

    // Killed at random moments while it adds question after question: every command that had
    // returned comes back, in order, and at most the one under way besides (its record was whole
    // or it is ignored), never anything else.
    void killedAtRandomMomentsKeepsEveryCommandThatReturned() {
        std::mt19937 random(7);
        constexpr int kKills = 6;
        for (int kill = 0; kill < kKills; ++kill) {
            const TestTrace trace(testsupport::TraceText() << "kill " << kill);
            MainWindowFixture f;
            WriteFile(f.DbPath(), DatabaseImage({}));
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QStringLiteral(KV_JOURNAL_CHILD), {f.dir.path(), QStringLiteral("loop")});
            QVERIFY(child.waitForStarted());
            QByteArray out;
            while (!out.contains('\n')) {
                QVERIFY2(child.waitForReadyRead(60000), "the child added nothing");
                out += child.readAllStandardOutput();
            }
            QTest::qSleep(std::uniform_int_distribution<int>(0, 150)(random));
            QCOMPARE_EQ(::kill(static_cast<pid_t>(child.processId()), SIGKILL), 0);
            QVERIFY(child.waitForFinished(60000));
            out += child.readAllStandardOutput();
            // The last whole line is the last command that returned.
            const QList<QByteArray> lines = out.left(out.lastIndexOf('\n')).split('\n');
            const int returned = lines.last().toInt();
            QVERIFY(returned >= 1);

            MessageBoxScript boxes;
            boxes.Answer(Answer::Yes);
            f.Start();
            QCOMPARE_EQ(boxes.asked.size(), size_t{1});
            QVERIFY(IsRecoveryQuestion(boxes.asked[0]));
            const QStringList restored = StoredCaptions(1);
            QVERIFY2(
                restored.size() == returned || restored.size() == returned + 1,
                qPrintable(
                    QStringLiteral("%1 returned, %2 restored").arg(returned).arg(restored.size())));
            for (int k = 0; k < restored.size(); ++k)
                QCOMPARE(restored[k], QStringLiteral("Pitanje %1").arg(k + 1));
            qInfo("kill %d: %d commands returned, %lld restored", kill, returned,
                  static_cast<long long>(restored.size()));
        }
    }
};

QTEST_MAIN(UnsavedChangesTests)
#include "unsaved_changes_tests.moc"
