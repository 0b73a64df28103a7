// A database that cannot be written, through the real window: a folder or a file without the
// right to write, or a disk that takes no writing. The platform's "Cannot open file" or "Cannot
// create file" stays as it is, and a second sentence says why and what the user can do; each save
// of the database that holds no file says the same after "Baza se ne moze sacuvati!". A file held
// by another copy keeps the platform's words alone.
#include "support/mainwindow_fixture.h"
#include "support/messagebox_script.h"
#include "support/qtest_std.h"

#include "format/fileops.h"

#include <QtTest>
#include <cerrno>
#include <string>
#include <sys/file.h>

namespace {

// Refuses what a folder or a file without the right to write, or a read-only disk, refuses.
class Unwritable : public FileOps {
public:
    std::string database;
    int createErr = 0; // for making the database file
    int openErr = 0;   // for opening it for writing
    bool lockTaken = false;

    int open(const char* path, int flags, mode_t mode) override {
        if (path == database) {
            if ((flags & O_CREAT) && createErr && !QFile::exists(QString::fromStdString(path))) {
                errno = createErr;
                return -1;
            }
            if (!(flags & O_CREAT) && (flags & O_ACCMODE) == O_RDWR && openErr) {
                errno = openErr;
                return -1;
            }
        }
        return FileOps::open(path, flags, mode);
    }
    int flock(int fd, int operation) override {
        if (lockTaken) {
            errno = EWOULDBLOCK;
            return -1;
        }
        return FileOps::flock(fd, operation);
    }
};

} // namespace

class UnwritableFileTests : public QObject {
    Q_OBJECT

private slots:
    void toldWhyAndWhatToDo_data() {
        QTest::addColumn<bool>("fileThere");
        QTest::addColumn<int>("createErr");
        QTest::addColumn<int>("openErr");
        QTest::addColumn<bool>("lockTaken");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("why");
        const QString folderWhy =
            "U folder %1 ne moze da se upisuje (nemate dozvolu za pisanje u njega), pa baza "
            "pitanja ne moze da se napravi. Pokrenite program iz foldera u koji mozete da "
            "upisujete, ili omogucite sebi pisanje u taj folder.";
        const QString fileWhy = "U datoteku %2 ne moze da se upisuje (nemate dozvolu za pisanje u "
                                "nju). Dajte sebi pravo pisanja u tu datoteku, ili pokrenite "
                                "program iz foldera u koji mozete da upisujete.";
        QTest::newRow("folder without the right to write")
            << false << EACCES << 0 << false << "Cannot create file %2" << folderWhy;
        QTest::newRow("folder refused by its attributes")
            << false << EPERM << 0 << false << "Cannot create file %2" << folderWhy;
        QTest::newRow("file without the right to write")
            << true << 0 << EACCES << false << "Cannot open file %2" << fileWhy;
        QTest::newRow("read-only disk")
            << true << 0 << EROFS << false << "Cannot open file %2"
            << "Disk na kome je folder %1 je samo za citanje: u bazu ne moze da se upisuje. "
               "Premestite bazu i program na disk u koji moze da se upisuje, ili pokrenite "
               "program iz foldera u koji mozete da upisujete.";
        QTest::newRow("held by another copy")
            << true << 0 << 0 << true << "Cannot open file %2" << QString();
    }
    void toldWhyAndWhatToDo() {
        QFETCH(bool, fileThere);
        QFETCH(int, createErr);
        QFETCH(int, openErr);
        QFETCH(bool, lockTaken);
        QFETCH(QString, first);
        QFETCH(QString, why);
        MainWindowFixture f;
        Unwritable ops;
        ops.database = f.DbPath();
        ops.createErr = createErr;
        ops.openErr = openErr;
        ops.lockTaken = lockTaken;
        f.ops = &ops;
        const std::string image = DatabaseImage({LevelTexts{MakeQuestion("Prvo")}, {}, {}, {}});
        MessageBoxScript boxes;
        WindowParts* w = f.Start(fileThere ? &image : nullptr);
        const QString folder = f.dir.path();
        const QString name = QString::fromStdString(f.DbPath());
        for (QString* t : {&first, &why})
            t->replace(QLatin1String("%1"), folder).replace(QLatin1String("%2"), name);
        const std::string told = (why.isEmpty() ? first + "." : first + ". " + why).toStdString();
        QCOMPARE(boxes.asked.size(), size_t(1));
        QCOMPARE(boxes.asked[0].text, told);
        QCOMPARE(boxes.asked[0].caption, std::string("Kvizomat Editor 04"));
        QCOMPARE(boxes.asked[0].kind, BoxKind::Error);
        QVERIFY(w->databaseFile().isOpen());
        QVERIFY(!w->databaseFile().held());

        QTest::keyClick(w->lstList, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(boxes.asked.size(), size_t(2));
        const std::string saved = why.isEmpty() ? "Baza se ne moze sacuvati!"
                                                : "Baza se ne moze sacuvati! " + why.toStdString();
        QCOMPARE(boxes.asked[1].text, saved);
        QCOMPARE(boxes.asked[1].caption, std::string("Greska 32567"));
        QCOMPARE(boxes.asked[1].kind, BoxKind::Error);
        if (fileThere)
            QCOMPARE(ReadFile(f.DbPath()), image);
        else
            QVERIFY(!QFile::exists(name));
    }
};

QTEST_MAIN(UnwritableFileTests)
#include "unwritable_file_tests.moc"
