// A file another program wrote in place while the window held it (the lock is advisory), through
// the real window and its message boxes: Ctrl+S asks before it replaces that file, a No writes
// nothing and keeps the changes, a Yes saves and keeps the other program's file beside the new one
// under the name the question gave.
#include "support/mainwindow_fixture.h"
#include "support/messagebox_script.h"
#include "support/qtest_std.h"

#include <QtTest>
#include <fcntl.h>
#include <unistd.h>

class WrittenBehindWindowTests : public QObject {
    Q_OBJECT

private slots:
    void saveAsksAndKeepsTheOtherProgramsFile() {
        MainWindowFixture f;
        MessageBoxScript boxes;
        WindowParts* w = f.Start({LevelTexts{MakeQuestion("Prvo")}, {}, {}, {}});
        const auto q = MakeQuestion("Moje");
        w->database().list(1).add({q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7], q[8]});
        w->database().markAsModified();
        usleep(2000); // a new modification time must differ from the old one
        const std::string theirs = DatabaseImage(
            {LevelTexts{MakeQuestion("Tudje 1"), MakeQuestion("Tudje 2")}, {}, {}, {}});
        {
            const int fd = ::open(f.DbPath().c_str(), O_WRONLY | O_CLOEXEC);
            QVERIFY(fd >= 0);
            QCOMPARE(::pwrite(fd, theirs.data(), theirs.size(), 0), ssize_t(theirs.size()));
            ::close(fd);
        }
        const std::string head = "Datoteku " + f.DbPath() +
                                 " je u medjuvremenu promenio drugi program. Da li zelite da je "
                                 "zamenite bazom pitanja? Datoteka kakvu je ostavio drugi program "
                                 "ce ostati sacuvana kao " +
                                 f.DbPath() + ".promenjena-20";
        boxes.Answer(Answer::No);
        QTest::keyClick(w->lstList, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(boxes.asked.size(), size_t(1));
        QVERIFY2(boxes.asked[0].text.starts_with(head), boxes.asked[0].text.c_str());
        QCOMPARE(boxes.asked[0].kind, BoxKind::Question);
        QCOMPARE(ReadFile(f.DbPath()), theirs);
        QVERIFY(w->database().isModified());

        boxes.Answer(Answer::Yes);
        QTest::keyClick(w->lstList, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(boxes.asked.size(), size_t(2));
        const std::string& text = boxes.asked[1].text;
        QVERIFY2(text.starts_with(head), text.c_str());
        const std::string kept =
            text.substr(text.rfind(' ') + 1, text.size() - text.rfind(' ') - 2);
        QCOMPARE(ReadFile(kept), theirs);
        QVERIFY(!w->database().isModified());
        QVERIFY(ReadFile(f.DbPath()) != theirs);
        // The next save compares with what this one wrote: no question.
        w->database().markAsModified();
        QTest::keyClick(w->lstList, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(boxes.asked.size(), size_t(2));
        QVERIFY(!w->database().isModified());
    }
};

QTEST_MAIN(WrittenBehindWindowTests)
#include "written_behind_window_tests.moc"
