// Which folder the editor keeps its database in: beside itself, or, run as installed, in the user's
// own data folder, where the old launcher's copy of the program is removed.
#include "app/datafolder.h"
#include "gui/mainwindow.h"
#include "support/messagebox_script.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

// Exercises databaseFolder against a throwaway directory tree that stands in for the user's home
// and the system's program folder. Before each test, and before each row of a data-driven one,
// init wipes that tree, rebuilds its three basic folders and points HOME into it, so tests share
// paths but no files. The tests then plant links, folders or files, call databaseFolder with a
// program folder and an install folder, and check both the returned path and what changed on disk.
// The last one carries the result on into a real MainWindow.
class DataFolderTests : public QObject {
    Q_OBJECT

    QTemporaryDir m_tmp;
    // Absolute paths, set again by init, which also creates the folders. m_elsewhere lies under
    // m_home and plays a program run from a folder of the user's.
    QString m_home, m_installed, m_elsewhere;

    // Only builds the string; nothing is created, and dots in the relative part are left for
    // databaseFolder to deal with.
    QString path(const QString& relative) const { return m_tmp.filePath(relative); }
    static void write(const QString& file, const QByteArray& bytes) {
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A file that cannot be opened yields a marker text, so a deleted file shows up in a QCOMPARE
    // failure as "<missing>" and is not confused with an empty one.
    static QByteArray read(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

private slots:
    void init() {
        QVERIFY(m_tmp.isValid());
        // Emptied for each data row too: folder() makes the link "bin" every time, and QFile::link
        // fails when the name is already taken.
        QDir(m_tmp.path()).removeRecursively();
        QVERIFY(QDir().mkpath(m_tmp.path()));
        m_home = path(QStringLiteral("home"));
        m_installed = path(QStringLiteral("usr/bin"));
        m_elsewhere = path(QStringLiteral("home/Kvizomat"));
        QVERIFY(QDir().mkpath(m_home) && QDir().mkpath(m_installed) && QDir().mkpath(m_elsewhere));
        qputenv("HOME", QFile::encodeName(m_home));
        // The environment belongs to the whole process, so a value set by one row of folder()
        // would otherwise leak into the next row or test.
        qunsetenv("XDG_DATA_HOME");
    }

    void folder_data() {
        QTest::addColumn<QString>("exeDir");    // relative to the scratch folder
        QTest::addColumn<QString>("installed"); // relative to the scratch folder
        QTest::addColumn<QString>("xdg");       // XDG_DATA_HOME; "<scratch>/" stands for the folder
        QTest::addColumn<QString>("expected");  // relative to the scratch folder
        QTest::newRow("installed, no XDG_DATA_HOME") << "usr/bin"
                                                     << "usr/bin"
                                                     << ""
                                                     << "home/.local/share/kvizomat-editor";
        QTest::newRow("installed, XDG_DATA_HOME") << "usr/bin"
                                                  << "usr/bin"
                                                  << "<scratch>/xdg"
                                                  << "xdg/kvizomat-editor";
        QTest::newRow("installed, relative XDG_DATA_HOME ignored")
            << "usr/bin"
            << "usr/bin"
            << "xdg"
            << "home/.local/share/kvizomat-editor";
        // "bin" is the link that folder() makes to usr/bin: the two paths differ as text but lead
        // to the same folder, so the run counts as installed.
        QTest::newRow("installed, through a link to its folder")
            << "bin"
            << "usr/bin"
            << ""
            << "home/.local/share/kvizomat-editor";
        QTest::newRow("installed, spelled with dots") << "usr/../usr/bin/"
                                                      << "usr/bin"
                                                      << ""
                                                      << "home/.local/share/kvizomat-editor";
        QTest::newRow("a folder of the user's") << "home/Kvizomat"
                                                << "usr/bin"
                                                << "<scratch>/xdg"
                                                << "home/Kvizomat";
        // Only the install folder itself counts; a path that merely begins with it is treated like
        // any other folder.
        QTest::newRow("a folder inside the installed one") << "usr/bin/sub"
                                                           << "usr/bin"
                                                           << ""
                                                           << "usr/bin/sub";
        // opt/none is never created, so this row covers comparing an existing program folder with
        // a missing one.
        QTest::newRow("the install folder does not exist") << "home/Kvizomat"
                                                           << "opt/none"
                                                           << ""
                                                           << "home/Kvizomat";
    }
    void folder() {
        QFETCH(QString, exeDir);
        QFETCH(QString, installed);
        QFETCH(QString, xdg);
        QFETCH(QString, expected);
        QVERIFY(QFile::link(m_installed, path(QStringLiteral("bin"))));
        QVERIFY(QDir().mkpath(path(QStringLiteral("usr/bin/sub"))));
        // An empty column leaves the variable unset, as init left it, instead of setting it to an
        // empty value. A value without the placeholder, "xdg", passes through unchanged and so
        // stays relative.
        if (!xdg.isEmpty())
            qputenv("XDG_DATA_HOME",
                    QFile::encodeName(xdg.replace(QLatin1String("<scratch>"), m_tmp.path())));

        const QString folder = databaseFolder(path(exeDir), path(installed));
        QCOMPARE(QDir::cleanPath(folder), QDir::cleanPath(path(expected)));
        // In the installed rows nothing here has made the data folder, so this shows that
        // databaseFolder creates it.
        QVERIFY(QFileInfo(folder).isDir());
        const bool installedRun = expected.endsWith(QLatin1String("kvizomat-editor"));
        // A run from elsewhere must leave no data folder behind, not even an empty one. The row "a
        // folder of the user's" sets XDG_DATA_HOME, which gives the check on "xdg" something to
        // catch.
        if (!installedRun) {
            QVERIFY(!QFileInfo::exists(path(QStringLiteral("home/.local"))));
            QVERIFY(!QFileInfo::exists(path(QStringLiteral("xdg"))));
        }
    }

    // What the old launcher left: its copy of the program goes, the database and its record of
    // unsaved changes stay; run from elsewhere, nothing in the data folder is touched.
    void oldCopy() {
        const QString data = path(QStringLiteral("home/.local/share/kvizomat-editor"));
        // The literal is split because E is a hexadecimal digit: written in one piece, "\x7fE"
        // would be read as a single escape.
        write(data + QLatin1String("/kvizomat-editor"), "\x7f"
                                                        "ELF old copy");
        write(data + QLatin1String("/pitanja_user.dat"), "the user's questions");
        write(data + QLatin1String("/pitanja_user.dat.izmene"), "unsaved changes");

        // This call has to come first, as the installed run below removes the copy whose survival
        // is checked here.
        QCOMPARE(databaseFolder(m_elsewhere, m_installed), m_elsewhere);
        QVERIFY(QFileInfo::exists(data + QLatin1String("/kvizomat-editor")));

        QCOMPARE(databaseFolder(m_installed, m_installed), data);
        QVERIFY(!QFileInfo::exists(data + QLatin1String("/kvizomat-editor")));
        QCOMPARE(read(data + QLatin1String("/pitanja_user.dat")),
                 QByteArray("the user's questions"));
        QCOMPARE(read(data + QLatin1String("/pitanja_user.dat.izmene")),
                 QByteArray("unsaved changes"));
    }

    // A folder or a link that happens to bear the program's name is not the old copy.
    void notACopy() {
        const QString data = path(QStringLiteral("home/.local/share/kvizomat-editor"));
        write(path(QStringLiteral("target")), "someone else's file");
        QVERIFY(QDir().mkpath(data));
        QVERIFY(
            QFile::link(path(QStringLiteral("target")), data + QLatin1String("/kvizomat-editor")));
        databaseFolder(m_installed, m_installed);
        // isSymLink looks at the link itself; the check after it shows that the file it points to
        // was not touched through it either.
        QVERIFY(QFileInfo(data + QLatin1String("/kvizomat-editor")).isSymLink());
        QCOMPARE(read(path(QStringLiteral("target"))), QByteArray("someone else's file"));

        // Removes the link, not its target, to free the name for the folder.
        QVERIFY(QFile::remove(data + QLatin1String("/kvizomat-editor")));
        QVERIFY(QDir().mkpath(data + QLatin1String("/kvizomat-editor")));
        databaseFolder(m_installed, m_installed);
        QVERIFY(QFileInfo(data + QLatin1String("/kvizomat-editor")).isDir());
    }

    // The window opened on the chosen folder creates the new database there, not beside the
    // program.
    void windowCreatesDatabaseThere() {
        MessageBoxScript boxes;
        const QString folder = databaseFolder(m_installed, m_installed);
        {
            // The inner scope destroys the window before the file it wrote is examined.
            MainWindow window(folder);
            window.openAtStart();
            QCOMPARE(QDir::cleanPath(window.directory()), QDir::cleanPath(folder));
        }
        // QFileInfo gives size 0 for a missing file, so this also proves that the database exists.
        QCOMPARE(QFileInfo(folder + QLatin1String("/pitanja_user.dat")).size(), 61);
        QVERIFY(!QFileInfo::exists(m_installed + QLatin1String("/pitanja_user.dat")));
        // Creating a new database at startup must not put any question or message to the user.
        QVERIFY(boxes.asked.empty());
    }
};

QTEST_MAIN(DataFolderTests)
#include "data_folder_tests.moc"
