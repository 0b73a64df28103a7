// The main window: start-up, reopen, save, leaving, the status bar, the window-wide keys, and the
// question list with its filter and sort.
#include "support/mainwindow_fixture.h"
#include "support/messagebox_script.h"
#include "support/typing.h"

#include "core/collation.h"
#include "core/databasefile.h"
#include "gui/resources.h"
#include "gui/style.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QtTest>
#include <ctime>

namespace {

// A row of a table that queues no answer.
constexpr int kNoAnswer = -1;

std::array<LevelTexts, 4> FourLevels() {
    return {LevelTexts{MakeQuestion("Prvo"), MakeQuestion("Drugo")},
            LevelTexts{MakeQuestion("Trece")}, LevelTexts{},
            LevelTexts{MakeQuestion("Cetvrto"), MakeQuestion("Peto"), MakeQuestion("Sesto")}};
}

// Changes the database as an editing command would, behind the window's back.
void AddUnsaved(WindowParts* w, const std::string& question) {
    // MakeQuestion returns the nine texts as one array, while add() takes them one by one in the
    // same order.
    const auto q = MakeQuestion(question);
    // The question goes to the end of level I, but the list on screen is not refilled: after a
    // cancelled leave the database counts 7 questions while the rows are still "Prvo" and "Drugo".
    w->database().list(1).add({q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7], q[8]});
    // The reopen and leave questions depend on this mark.
    w->database().markAsModified();
}

// Enter opens the modal entry dialog; this closes it as soon as it is up.
void CloseDialogWhenShown() {
    // Call this before the key press that opens the dialog. The press does not return while the
    // dialog runs its own event loop, and it is that loop which fires the zero timer. If no modal
    // widget is up by then, nothing is closed.
    QTimer::singleShot(0, [] {
        if (QWidget* d = QApplication::activeModalWidget())
            d->close();
    });
}

// Counts in the database and not in the list, so neither a filter nor rows that were not refilled
// change the result.
int TotalQuestions(WindowParts* w) {
    int n = 0;
    for (int l = 1; l <= 4; ++l)
        n += w->database().list(l).count();
    return n;
}

} // namespace

// Apart from the collation test, each test builds its own window over its own database file,
// drives it by keys, mouse or signals, and then checks the rows, the status bar, the boxes asked
// or the bytes on disk. A slot ending in _data fills the table for the test of the same name,
// which Qt Test runs once for each row. Answers are queued before the action that asks, because
// the box is answered inside that action.
class MainWindowTests : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test, so the resources and the font are there for
    // every window built later.
    void initTestCase() {
        resources::init();
        style::registerTahoma();
    }

    void firstStartCreatesTheFileAndShowsLevelOne() {
        MainWindowFixture f;
        MessageBoxScript boxes;
        WindowParts* w = f.Start();
        QCOMPARE(ReadFile(f.DbPath()), DatabaseImage({}));
        // The size is also pinned as a plain number: a change made alike to DatabaseImage and to
        // the program's writer would still pass the comparison above, but not this one.
        QCOMPARE(ReadFile(f.DbPath()).size(), size_t(61));
        QCOMPARE(w->window->windowTitle(), QStringLiteral("Kvizomat Editor 0.4"));
        QCOMPARE(w->cmbVrsta->currentIndex(), 0);
        QCOMPARE(w->lstList->questions()->count(), 0);
        QCOMPARE(f.StatusText(0), QStringLiteral("Pitanja u vrsti: 0"));
        QCOMPARE(f.StatusText(1), QStringLiteral("Ukupno pitanja: 0"));
        QCOMPARE(f.StatusText(2), QString());
        QVERIFY(boxes.asked.empty());
        QVERIFY(w->databaseFile().isOpen());
        // Creating the empty file does not count as a change, so leaving right after the first
        // start has nothing to ask.
        QVERIFY(!w->database().isModified());
    }

    // Built, the window has touched no file and asked nothing; the open step then creates the
    // file and shows level I.
    void windowIsBuiltBeforeTheDatabaseOpens() {
        // The window is built by hand here, because the fixture's Start() returns only after the
        // database has been opened, and the state before that is what this test looks at.
        QTemporaryDir dir;
        const QString file = dir.path() + "/pitanja_user.dat";
        MessageBoxScript boxes;
        MainWindow window(dir.path());
        WindowParts w(&window);
        QVERIFY(!window.databaseFile().isOpen());
        QVERIFY(!QFileInfo::exists(file));
        // No level is chosen yet: -1 is the combo box's index for no current entry.
        QCOMPARE(w.cmbVrsta->currentIndex(), -1);
        QCOMPARE(Named<QLabel>(&window, "StatusPanel0")->text(), QString());
        window.openAtStart();
        QVERIFY(window.databaseFile().isOpen());
        QCOMPARE(QFileInfo(file).size(), 61);
        QCOMPARE(w.cmbVrsta->currentIndex(), 0);
        QCOMPARE(Named<QLabel>(&window, "StatusPanel0")->text(),
                 QStringLiteral("Pitanja u vrsti: 0"));
        QVERIFY(boxes.asked.empty());
    }

    void loadsEveryLevelAndCountsIt() {
        MainWindowFixture f;
        WindowParts* w = f.Start(FourLevels());
        QCOMPARE(f.Captions(), QStringList({"Prvo", "Drugo"}));
        QCOMPARE(f.StatusText(0), QStringLiteral("Pitanja u vrsti: 2"));
        QCOMPARE(f.StatusText(1), QStringLiteral("Ukupno pitanja: 6"));
        // Choosing a level as the user does.
        w->cmbVrsta->setCurrentIndex(3);
        // QComboBox emits activated() only when the user picks an entry, not from
        // setCurrentIndex(), so the test emits it itself. Without this line the index would change
        // as it does from code, which is not the path a user takes.
        emit w->cmbVrsta->activated(3);
        QCOMPARE(f.Captions(), QStringList({"Cetvrto", "Peto", "Sesto"}));
        QCOMPARE(f.StatusText(0), QStringLiteral("Pitanja u vrsti: 3"));
        // Compares addresses: Current() must be the database's own list for the level, not a copy
        // of it. Combo index 3 is list 4.
        QCOMPARE(w->Current(), &w->database().list(4));
        w->cmbVrsta->setCurrentIndex(2);
        emit w->cmbVrsta->activated(2);
        QCOMPARE(f.Captions(), QStringList());
        QCOMPARE(f.StatusText(0), QStringLiteral("Pitanja u vrsti: 0"));
        // The first panel follows the level shown, the second counts the whole database, so an
        // empty level changes only the first.
        QCOMPARE(f.StatusText(1), QStringLiteral("Ukupno pitanja: 6"));
        QCOMPARE(f.StatusText(2), QString());
    }

    // The window comes up before the levels it does not show are read: the status bar counts
    // them all from the start, a level chosen right away shows all its questions, and the rest
    // are read once the list has been painted, while the program is idle.
    void levelsNotShownAreReadWhenNeeded() {
        QTemporaryDir dir;
        // The file has to exist before openAtStart(), which would otherwise create an empty one.
        WriteFile((dir.path() + "/pitanja_user.dat").toStdString(), DatabaseImage(FourLevels()));
        MessageBoxScript boxes;
        MainWindow window(dir.path());
        WindowParts w(&window);
        window.openAtStart();
        // Reads the first column of each row from the model, in the order shown. The model needs
        // no visible window, and this one is not shown until later in the test.
        const auto captions = [&w] {
            QStringList out;
            const QuestionListModel* m = w.lstList->questions();
            for (int r = 0; r < m->rowCount(); ++r)
                out << m->data(m->index(r, 0), Qt::DisplayRole).toString();
            return out;
        };
        QVERIFY(window.databaseFile().hasUnreadLevels());
        QCOMPARE(Named<QLabel>(&window, "StatusPanel1")->text(),
                 QStringLiteral("Ukupno pitanja: 6"));
        // A real key press makes the combo box jump to its last entry and emit activated() by
        // itself, so no signal has to be emitted by hand here.
        QTest::keyClick(w.cmbVrsta, Qt::Key_End);
        QCOMPARE(w.cmbVrsta->currentIndex(), 3);
        QCOMPARE(captions(), QStringList({"Cetvrto", "Peto", "Sesto"}));
        QVERIFY(window.databaseFile().hasUnreadLevels()); // level II has not been needed yet

        // The window has not been painted until now. Showing it and letting the event loop run is
        // what lets the remaining levels be read.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // QTRY_VERIFY keeps the event loop turning while it waits. A plain QVERIFY could look
        // before the idle reading has had its turn.
        QTRY_VERIFY(!window.databaseFile().hasUnreadLevels());
        QCOMPARE(window.database().list(2).count(), 1);
        QCOMPARE(window.database().list(2).at(0)->Pitanje, Text("Trece"));
        QCOMPARE(Named<QLabel>(&window, "StatusPanel1")->text(),
                 QStringLiteral("Ukupno pitanja: 6"));
        QVERIFY(boxes.asked.empty());
    }

    void rowsShowTheNineTextsInOrder() {
        MainWindowFixture f;
        // The first text has a letter outside ASCII, so the row is right only if the model
        // converts from Windows-1250. The other texts differ from one another, so two swapped
        // columns would be noticed.
        QuestionTexts q = {W1250("Pitanje č"), "Odg", "N1", "N2", "N3", "N4", "N5", "N6", "Sport"};
        WindowParts* w = f.Start({LevelTexts{q}, {}, {}, {}});
        const QuestionListModel* m = w->lstList->questions();
        QCOMPARE(m->columnCount(), 9);
        const QStringList headers = {"Pitanje",   "Odgovor",   "Netacno 1",
                                     "Netacno 2", "Netacno 3", "Netacno 4",
                                     "Netacno 5", "Netacno 6", "Kategorija"};
        for (int c = 0; c < 9; ++c) {
            QCOMPARE(m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), headers[c]);
            QCOMPARE(m->data(m->index(0, c), Qt::DisplayRole).toString(),
                     fromCp1250(q[static_cast<size_t>(c)]));
        }
        // A pointer comparison: the row hands out the database's own record.
        QCOMPARE(m->record(0), w->database().list(1).at(0));
        QCOMPARE(w->lstList->visualColumnsWidth(8), 670);
        QCOMPARE(w->lstList->lastVisualColumnWidth(), 80);
    }

    void menusHaveTheirCaptionsShortcutsAndStates() {
        MainWindowFixture f;
        WindowParts* w = f.Start();
        // An empty key means that the action must have no shortcut, which is compared just like a
        // real one.
        struct Row {
            QAction* action;
            const char* caption;
            QKeySequence key;
            bool enabled;
        };
        // After a fresh start no row is selected, so spbIzmeni and spbObrisi are expected
        // disabled, while ppmIzmeniP and ppmObrisiP are expected enabled in the same state. The
        // two sets do not share their enabled state.
        const Row rows[] = {
            {w->mnmOtvori, "&Otvori (ponovo)", QKeySequence(Qt::CTRL | Qt::Key_O), true},
            {w->Sacuvaj1, "&Sacuvaj", QKeySequence(Qt::CTRL | Qt::Key_S), true},
            {w->Kraj1, "&Kraj", QKeySequence(Qt::CTRL | Qt::Key_X), true},
            {w->spbNovoPitanje, "&Novo pitanje...", {}, true},
            {w->spbIzmeni, "&Izmeni pitanje...", {}, false},
            {w->spbObrisi, "&Obrisi pitanje...", {}, false},
            {w->spbObrisiSve, "Obrisi &sva pitanja...", {}, true},
            {w->ppmNovoP, "&Novo pitanje...", {}, true},
            {w->ppmIzmeniP, "&Izmeni pitanje...", {}, true},
            {w->ppmObrisiP, "&Obrisi pitanje...", {}, true},
            {w->ppmObrisiSP, "Obrisi &sva pitanja...", {}, true},
            {w->Oprogramu2, "O programu...", {}, true},
            {w->mnmKat1, "I (najteza pitanja)", {}, true},
            {w->mnmKat2, "II", {}, true},
            {w->mnmKat3, "III", {}, true},
            {w->mnmKat4, "IV (najlaksa pitanja)", {}, true},
        };
        for (const Row& r : rows) {
            QCOMPARE(r.action->text(), QString::fromUtf8(r.caption));
            QCOMPARE(r.action->shortcut(), r.key);
            QCOMPARE(r.action->isEnabled(), r.enabled);
        }
        QCOMPARE(w->mnmKat1->data().toInt(), 101);
        QCOMPARE(w->mnmKat4->data().toInt(), 104);
        QCOMPARE(w->Datoteka1->title(), QStringLiteral("&Baza"));
        QCOMPARE(w->Pitanje1->title(), QStringLiteral("Pi&tanje"));
        QCOMPARE(w->Pomoc1->title(), QStringLiteral("&Pomoc"));
        QCOMPARE(w->Prenesi1->title(), QStringLiteral("Prenesi u"));
        // Return, F2, Delete and Shift+Delete belong to these separate actions. The menu entries
        // with the matching commands are checked above to have no shortcut of their own.
        QCOMPARE(w->actNov->shortcut(), QKeySequence(Qt::Key_Return));
        QCOMPARE(w->actEdit->shortcut(), QKeySequence(Qt::Key_F2));
        QCOMPARE(w->actDel->shortcut(), QKeySequence(Qt::Key_Delete));
        QCOMPARE(w->actObrisiSve->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_Delete));
    }

    // The filter keeps the questions that begin with its text; only a-z and A-Z fold together.
    void filterTable_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("shown");
        // This row also fixes the order: without sorting, the questions stand as they were added.
        QTest::newRow("empty shows all in store order")
            << "" << QStringList{"Koja reka", "KOLIKO je", "Ako je", "čekić je",
                                 "Čega nema", "a",         "A b",    "ko"};
        // "KOLIKO je" stays because K and O fold to k and o. "Ako je" contains "ko" but does not
        // begin with it, so it goes.
        QTest::newRow("ko folds ASCII") << "ko" << QStringList{"Koja reka", "KOLIKO je", "ko"};
        QTest::newRow("če does not fold Č") << "če" << QStringList{"čekić je"};
        QTest::newRow("Č only") << "Č" << QStringList{"Čega nema"};
        QTest::newRow("one letter a") << "a" << QStringList{"Ako je", "a", "A b"};
        // "ko" is shorter than the filter and cannot match, and "KOLIKO je" differs at its third
        // letter, which leaves only "Koja reka".
        QTest::newRow("longer than the question hides it") << "koj" << QStringList{"Koja reka"};
        // The blank at the end is not trimmed: of the three questions that begin with a, "Ako je"
        // has k in second place and "a" has nothing there, so only "A b" is left.
        QTest::newRow("blanks count") << "a " << QStringList{"A b"};
        QTest::newRow("leading blank") << " a" << QStringList{};
        QTest::newRow("nothing matches") << "zz" << QStringList{};
    }
    void filterTable() {
        QFETCH(QString, filter);
        QFETCH(QStringList, shown);
        MainWindowFixture f;
        LevelTexts level;
        for (const char* q :
             {"Koja reka", "KOLIKO je", "Ako je", "čekić je", "Čega nema", "a", "A b", "ko"})
            level.push_back(MakeQuestion(W1250(q)));
        WindowParts* w = f.Start({level, {}, {}, {}});
        w->txtFilter->setFocus();
        TypeText(w->txtFilter, filter);
        QCOMPARE(w->txtFilter->text(), filter);
        QCOMPARE(f.Captions(), shown);
        // The first panel counts the rows the filter lets through, not the questions of the level,
        // while the total below stays 8 whatever is typed.
        QCOMPARE(f.StatusText(0), QStringLiteral("Pitanja u vrsti: %1").arg(shown.size()));
        QCOMPARE(f.StatusText(1), QStringLiteral("Ukupno pitanja: 8"));
    }

    void filterAndSortSurviveLevelChangesAndReopen() {
        MainWindowFixture f;
        WindowParts* w =
            f.Start({LevelTexts{MakeQuestion("beta"), MakeQuestion("Alfa"), MakeQuestion("gama")},
                     LevelTexts{MakeQuestion("Bez"), MakeQuestion("ali")},
                     {},
                     {}});
        // A real click, so that the check box both changes its state and sends the signals a
        // user's click would.
        QTest::mouseClick(w->chkSort, Qt::LeftButton);
        QVERIFY(w->chkSort->isChecked());
        QCOMPARE(f.Captions(), QStringList({"Alfa", "beta", "gama"}));
        w->txtFilter->setText("b");
        QCOMPARE(f.Captions(), QStringList({"beta"}));
        w->cmbVrsta->setCurrentIndex(1);
        emit w->cmbVrsta->activated(1);
        // The filter "b" still holds on level II and keeps "Bez", since B folds to b, and hides
        // "ali".
        QCOMPARE(f.Captions(), QStringList({"Bez"}));
        w->txtFilter->clear();
        QCOMPARE(f.Captions(), QStringList({"ali", "Bez"}));
        // Reopen: level I again, filter and sort kept.
        w->txtFilter->setText("g");
        // Nothing has been modified, so this reopen asks no question and needs no queued answer.
        w->mnmOtvori->trigger();
        QCOMPARE(w->cmbVrsta->currentIndex(), 0);
        QCOMPARE(f.Captions(), QStringList({"gama"}));
        w->txtFilter->clear();
        QCOMPARE(f.Captions(), QStringList({"Alfa", "beta", "gama"}));
        QTest::mouseClick(w->chkSort, Qt::LeftButton);
        // With sorting off the rows return to the order they were added in, so sorting arranges
        // only what is shown and leaves the store's order alone.
        QCOMPARE(f.Captions(), QStringList({"beta", "Alfa", "gama"}));
    }

    // Sorting follows the language of the user's locale, case ignored; a byte order would put
    // every č, ć, š, ž after z.
    void sortUnderCroatianLocale() {
        const QLocale saved;
        // Set before the window is built, so that whatever reads the default locale from then on
        // already finds Croatian.
        QLocale::setDefault(QLocale(QLocale::Croatian, QLocale::Croatia));
        MainWindowFixture f;
        LevelTexts level;
        for (const char* q : {"Zec", "čaša", "Cipela", "ćup", "dan", "Šuma", "sto", "žaba", "Đak",
                              "džem", "CIPELA"})
            level.push_back(MakeQuestion(W1250(q)));
        WindowParts* w = f.Start({level, {}, {}, {}});
        QTest::mouseClick(w->chkSort, Qt::LeftButton);
        QStringList got = f.Captions();
        // The rows are fetched and the locale put back before the first check: a failing check
        // returns from the function at once, and the tests after it would otherwise run under
        // Croatian.
        QLocale::setDefault(saved);
        // The two spellings of "cipela" compare equal: either order is right.
        QVERIFY(got.indexOf("Cipela") < 2 && got.indexOf("CIPELA") < 2);
        // With one of the equal spellings taken out, the rest has a single right order that can be
        // compared whole.
        got.removeAll("CIPELA");
        // In the Croatian alphabet č and ć follow c, dž and đ follow d, š follows s and ž follows
        // z. That is why "džem" comes after "dan" but before "Đak", and "žaba" comes last.
        QCOMPARE(got, QStringList({"Cipela", "čaša", "ćup", "dan", "džem", "Đak", "sto", "Šuma",
                                   "Zec", "žaba"}));
    }

    void compareCaptionsIgnoresCaseOfEveryLetter() {
        const QLocale saved;
        QLocale::setDefault(QLocale(QLocale::Serbian, QLocale::LatinScript, QLocale::Serbia));
        // The result is compared exactly and not only by its sign, so compare() must return -1, 0
        // or 1 and no other number.
        struct Case {
            const char* a;
            const char* b;
            int expected;
        } cases[] = {
            {"abc", "ABC", 0}, {"čaša", "ČAŠA", 0}, {"a", "b", -1},     {"b", "a", 1},
            {"c", "č", -1},    {"ž", "z", 1},       {"Abc", "abd", -1}, {"", "a", -1},
        };
        // A new collator is made for each pair, after the default locale was set above. In "Abc"
        // against "abd" the case of the first letter does not count and the third letter decides,
        // giving -1.
        for (const Case& c : cases)
            QCOMPARE(TextCollator().compare(QString::fromUtf8(c.a), QString::fromUtf8(c.b)),
                     c.expected);
        QLocale::setDefault(saved);
    }

    void selectionEnablesEditAndDelete() {
        MainWindowFixture f;
        WindowParts* w = f.Start(FourLevels());
        QVERIFY(!w->spbObrisi->isEnabled() && !w->spbIzmeni->isEnabled());
        // The click lands in column 3 on purpose: a click on any cell, not just one in the first
        // column, is meant to select its row. visualRect() gives viewport coordinates, so the
        // click is sent to the viewport and not to the list.
        const QRect cell = w->lstList->visualRect(w->lstList->questions()->index(1, 3));
        QTest::mouseClick(w->lstList->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(w->lstList->selectedRow(), 1);
        QVERIFY(w->spbObrisi->isEnabled() && w->spbIzmeni->isEnabled());
        // Moving to another row reports the deselection first, so both end enabled.
        QTest::keyClick(w->lstList, Qt::Key_Up);
        QCOMPARE(w->lstList->selectedRow(), 0);
        QVERIFY(w->spbObrisi->isEnabled() && w->spbIzmeni->isEnabled());
        // Row -1 clears the selection, which must disable both commands again.
        w->lstList->setSelectedRow(-1);
        QVERIFY(!w->spbObrisi->isEnabled() && !w->spbIzmeni->isEnabled());
    }

    // The window's keys come before the focused control's own use of them.
    void filterBoxDoesNotKeepTheWindowKeys() {
        MainWindowFixture f;
        MessageBoxScript boxes;
        WindowParts* w = f.Start(FourLevels());
        w->txtFilter->setText("P");
        w->txtFilter->setFocus();
        // With the cursor before the letter, a Delete kept by the text box would remove the "P",
        // and the text check below would show it.
        w->txtFilter->setCursorPosition(0);
        // The spies count from here to the end of the test, so the last check expects 2 for the
        // action that Return triggers: once from the filter box and once from the level picker.
        QSignalSpy del(w->actDel, &QAction::triggered);
        QSignalSpy nov(w->actNov, &QAction::triggered);
        QTest::keyClick(w->txtFilter, Qt::Key_Delete);
        QCOMPARE(del.count(), 1);
        QCOMPARE(w->txtFilter->text(), QStringLiteral("P"));
        CloseDialogWhenShown();
        QTest::keyClick(w->txtFilter, Qt::Key_Return);
        QCOMPARE(nov.count(), 1);
        // Ctrl+X starts leaving (with its question) instead of cutting the text.
        // (The offscreen platform leaves the closed dialog active; a window manager would not.)
        QApplication::setActiveWindow(w->window);
        w->txtFilter->setFocus();
        AddUnsaved(w, "Novo");
        // The whole text is selected so that Ctrl+X would empty the box if the box took it as Cut.
        w->txtFilter->selectAll();
        // Cancel keeps the window open, which the rest of the test needs.
        boxes.Answer(Answer::Cancel);
        QTest::keyClick(w->txtFilter, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(boxes.asked.size(), size_t(1));
        QCOMPARE(boxes.asked[0].text,
                 std::string("Da li zelite da sacuvate promene pre zatvaranja programa?"));
        QCOMPARE(w->txtFilter->text(), QStringLiteral("P"));
        QVERIFY(w->window->isVisible());
        // The level picker does not keep Enter either.
        w->cmbVrsta->setFocus();
        CloseDialogWhenShown();
        QTest::keyClick(w->cmbVrsta, Qt::Key_Return);
        QCOMPARE(nov.count(), 2);
    }

    void saveRewritesTheFileEvenUnchanged() {
        MainWindowFixture f;
        // Bytes after level IV make the file damaged: the first save asks, and keeps it beside.
        std::string image = DatabaseImage(FourLevels()) + "trailing";
        // Given a pointer to bytes, Start() opens a file with exactly that content, which lets the
        // test begin from a damaged one.
        WindowParts* w = f.Start(&image);
        MessageBoxScript boxes;
        boxes.Answer(Answer::Yes);
        QTest::keyClick(w->window, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(boxes.asked.size(), size_t(1));
        QCOMPARE(boxes.asked[0].kind, BoxKind::Question);
        // Nothing was edited before this save, yet the file is written anew: the trailing bytes
        // are gone and the four levels are kept whole.
        QCOMPARE(ReadFile(f.DbPath()), DatabaseImage(FourLevels()));
        // The end of the copy's name differs from run to run, so the copy is found by pattern, and
        // there must be exactly one.
        QCOMPARE(QDir(QFileInfo(QString::fromStdString(f.DbPath())).path())
                     .entryList({QStringLiteral("pitanja_user.dat.ostecena-*")})
                     .size(),
                 1);
        AddUnsaved(w, "Dodato");
        QTest::keyClick(w->window, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(!w->database().isModified());
        // The expected file is built afresh, with the new question last in level I, where
        // AddUnsaved puts it.
        auto levels = FourLevels();
        levels[0].push_back(MakeQuestion("Dodato"));
        QCOMPARE(ReadFile(f.DbPath()), DatabaseImage(levels));
    }

    // The damaged file is kept under the very name the question gave, however long the user took
    // to answer: the copy is dated when the question is asked, not when it is answered.
    void damagedFileIsKeptUnderTheNameTheQuestionGave() {
        MainWindowFixture f;
        std::string image = DatabaseImage(FourLevels()) + "trailing";
        WindowParts* w = f.Start(&image);
        MessageBoxScript boxes;
        boxes.Answer(Answer::Yes);
        // The user answers in a later second than the one the question was asked in.
        boxes.onAsk = [](const AskedBox&) {
            // std::time counts whole seconds, so the wait ends as soon as the next second begins,
            // normally in under one second. The 3000 ms are only the upper limit.
            const std::time_t asked = std::time(nullptr);
            QTRY_VERIFY_WITH_TIMEOUT(std::time(nullptr) > asked, 3000);
        };
        QTest::keyClick(w->window, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(boxes.asked.size(), size_t(1));
        const std::string& text = boxes.asked[0].text;
        const std::string lead = "Ostecena datoteka ce ostati sacuvana kao ";
        const size_t at = text.find(lead);
        // The full stop is checked first because the next step cuts off the last character without
        // looking at it.
        QVERIFY(at != std::string::npos && text.back() == '.');
        // Takes what stands between the lead and the final full stop. If the text had 100
        // characters and the 41 of the lead began at 30, the name would start at 71 and be 100 -
        // 30 - 41 - 1 = 28 long, ending at 98, just before the stop at 99.
        const QString announced = QString::fromStdString(
            text.substr(at + lead.size(), text.size() - at - lead.size() - 1));
        const QFileInfo copy(announced);
        // The folder must hold this one copy and no second one under another time.
        QCOMPARE(copy.dir().entryList({QStringLiteral("pitanja_user.dat.ostecena-*")}),
                 QStringList{copy.fileName()});
        QCOMPARE(ReadFile(announced.toStdString()), image);
    }

    // Restored, the window's outer size is 825 x 471, and it cannot be made smaller than
    // 430 x 350, with the frame the platform really draws around it, not a Windows frame.
    void outerSizeCountsTheFrameReallyDrawn() {
        MainWindowFixture f;
        WindowParts* w = f.Start(FourLevels());
        const auto outer = [w] { return w->window->frameGeometry().size(); };
        // The frame's size may become known only some time after the window is shown, so the outer
        // size is waited for and not read once.
        QTRY_COMPARE(outer(), QSize(825, 471));
        // Makes sure that the platform draws a frame at all. Without one the inner and outer sizes
        // would be equal, and the test could not tell which of them the window goes by.
        QVERIFY(w->window->size() != outer());
        w->window->resize(100, 100);
        // The request for 100 x 100 is below the minimum, so the window stops at the smallest
        // outer size.
        QTRY_COMPARE(outer(), QSize(430, 350));
        w->window->resize(1000, 700);
        // resize() sets the size without the frame, so above the minimum the inner size must come
        // out exactly as asked.
        QTRY_COMPARE(w->window->size(), QSize(1000, 700));
    }

    // Reopen asks only when there are changes; Yes writes them first, No drops them.
    void reopen_data() {
        QTest::addColumn<bool>("modified");
        // The answer travels as a plain int, so that kNoAnswer can stand beside the real answers.
        // The test queues an answer only when the value is a real one.
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("asked");
        QTest::addColumn<bool>("keptInFile");
        QTest::newRow("nothing changed") << false << kNoAnswer << 0 << false;
        QTest::newRow("Yes saves") << true << int(Answer::Yes) << 1 << true;
        QTest::newRow("No drops") << true << int(Answer::No) << 1 << false;
    }
    void reopen() {
        QFETCH(bool, modified);
        QFETCH(int, answer);
        QFETCH(int, asked);
        QFETCH(bool, keptInFile);
        MainWindowFixture f;
        MessageBoxScript boxes;
        WindowParts* w = f.Start(FourLevels());
        // Starting from level IV makes the later check of index 0 meaningful: the reopen itself
        // has to go back to level I.
        w->cmbVrsta->setCurrentIndex(3);
        emit w->cmbVrsta->activated(3);
        if (modified)
            AddUnsaved(w, "Novo");
        if (answer != kNoAnswer)
            boxes.Answer(Answer(answer));
        QTest::keyClick(w->lstList, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(int(boxes.asked.size()), asked);
        if (asked) {
            QCOMPARE(boxes.asked[0].text,
                     std::string("Da li zelite da sacuvate promene pre ponovnog otvaranja?"));
            QCOMPARE(boxes.asked[0].caption, std::string("Potvrda"));
            QCOMPARE(boxes.asked[0].kind, BoxKind::Question);
        }
        QCOMPARE(w->cmbVrsta->currentIndex(), 0);
        QStringList expected = {"Prvo", "Drugo"};
        // The added question belongs to level I, the level shown after a reopen, so if it was
        // saved it appears as the third row.
        if (keptInFile)
            expected << "Novo";
        QCOMPARE(f.Captions(), expected);
        QVERIFY(!w->database().isModified());
        QCOMPARE(TotalQuestions(w), keptInFile ? 7 : 6);
    }

    // Leaving asks only when there are changes: Cancel stays, No leaves unwritten, Yes writes.
    void leave_data() {
        QTest::addColumn<bool>("modified");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("written");
        QTest::newRow("nothing changed") << false << kNoAnswer << true << false;
        QTest::newRow("Cancel") << true << int(Answer::Cancel) << false << false;
        QTest::newRow("No") << true << int(Answer::No) << true << false;
        QTest::newRow("Yes") << true << int(Answer::Yes) << true << true;
    }
    void leave() {
        QFETCH(bool, modified);
        QFETCH(int, answer);
        QFETCH(bool, closes);
        QFETCH(bool, written);
        MainWindowFixture f;
        MessageBoxScript boxes;
        WindowParts* w = f.Start(FourLevels());
        if (modified)
            AddUnsaved(w, "Novo");
        if (answer != kNoAnswer)
            boxes.Answer(Answer(answer));
        // close() returns false when the window refuses to close, which is how Cancel is told from
        // the other answers.
        const bool closed = w->window->close();
        QCOMPARE(closed, closes);
        QCOMPARE(boxes.asked.size(), size_t(modified ? 1 : 0));
        if (modified) {
            QCOMPARE(boxes.asked[0].caption, std::string("Potvrda"));
            QCOMPARE(boxes.asked[0].kind, BoxKind::QuestionWithCancel);
        }
        auto levels = FourLevels();
        if (written)
            levels[0].push_back(MakeQuestion("Novo"));
        // The file is compared in every case: after Cancel, No or no change it must still hold the
        // first six questions byte for byte.
        QCOMPARE(ReadFile(f.DbPath()), DatabaseImage(levels));
        if (!closes) {
            QVERIFY(w->window->isVisible());
            QVERIFY(w->database().isModified());
            QCOMPARE(f.Captions(), QStringList({"Prvo", "Drugo"}));
            QCOMPARE(TotalQuestions(w), 7);
        } else {
            // The file is released when the window closes: another holder may take it now.
            Database other;
            // This second holder works on a database of its own, and held() is not null only if it
            // really got the file.
            DatabaseFile otherFile(other);
            otherFile.open(f.DbPath());
            QVERIFY(otherFile.held() != nullptr);
        }
    }

    // A second copy cannot hold the file: it reports it, shows nothing, and cannot save. When
    // the user then asks to save on leaving, the changes are kept and the window stays.
    void secondCopyReportsAndKeepsChangesWhenSaveFails() {
        MainWindowFixture f;
        WriteFile(f.DbPath(), DatabaseImage(FourLevels()));
        Database first;
        DatabaseFile firstFile(first);
        // firstFile keeps hold of the file until the test ends, so every later try by the window
        // to open or save it fails.
        firstFile.open(f.DbPath());
        MessageBoxScript boxes;
        WindowParts* w = f.Start();
        QCOMPARE(boxes.asked.size(), size_t(1));
        QCOMPARE(boxes.asked[0].text, "Cannot open file " + f.DbPath() + ".");
        QCOMPARE(boxes.asked[0].caption, std::string("Kvizomat Editor 04"));
        QCOMPARE(boxes.asked[0].kind, BoxKind::Error);
        QCOMPARE(w->cmbVrsta->currentIndex(), -1);
        QCOMPARE(w->lstList->questions()->count(), 0);
        QCOMPARE(f.StatusText(0), QString());
        QCOMPARE(f.StatusText(1), QString());
        // isOpen() is true here although the file could not be opened, so it must not be read as a
        // sign that the file is held.
        QVERIFY(w->databaseFile().isOpen());

        QTest::keyClick(w->lstList, Qt::Key_S, Qt::ControlModifier);
        // The start-up error is still the first entry in the log, so the newest box is read from
        // the back.
        QCOMPARE(boxes.asked.back().text, std::string("Baza se ne moze sacuvati!"));
        QCOMPARE(boxes.asked.back().caption, std::string("Greska 32567"));
        QCOMPARE(boxes.asked.back().kind, BoxKind::Error);

        AddUnsaved(w, "Dragoceno");
        // Empties the log so that the counts below cover only this attempt to leave.
        boxes.asked.clear();
        boxes.Answer(Answer::Yes);
        QVERIFY(!w->window->close());
        // First the question, answered Yes, then the error about the failed save.
        QCOMPARE(boxes.asked.size(), size_t(2));
        QCOMPARE(boxes.asked[1].text, std::string("Baza se ne moze sacuvati!"));
        QVERIFY(w->window->isVisible());
        QVERIFY(w->database().isModified());
        // Only the question added here is counted: the six in the file were never loaded into this
        // copy.
        QCOMPARE(TotalQuestions(w), 1);

        // Reopen with Yes and a failing save stops too, keeping the changes.
        boxes.asked.clear();
        boxes.Answer(Answer::Yes);
        w->mnmOtvori->trigger();
        QCOMPARE(boxes.asked.size(), size_t(2));
        QVERIFY(w->database().isModified());
        QCOMPARE(TotalQuestions(w), 1);

        // No discards on purpose.
        boxes.Answer(Answer::No);
        QVERIFY(w->window->close());
        // The file still has the content written at the start, so none of the failed saves has
        // touched it.
        QCOMPARE(ReadFile(f.DbPath()), DatabaseImage(FourLevels()));
    }

    // A reopen whose open fails must not leave rows of the closed database behind.
    void failedReopenShowsTheEmptyDatabase() {
        MainWindowFixture f;
        MessageBoxScript boxes;
        WindowParts* w = f.Start(FourLevels());
        w->cmbVrsta->setCurrentIndex(3);
        emit w->cmbVrsta->activated(3);
        AddUnsaved(w, "Novo");
        const QString path = QString::fromStdString(f.DbPath());
        // While the question is up, the file is replaced by something that cannot be opened.
        boxes.onAsk = [&](const AskedBox& box) {
            // onAsk runs for each box, including the error box that follows. The caption limits
            // the swap to the question, so that it happens only once.
            if (box.caption == "Potvrda") {
                // The file is moved away and a folder takes its name. A folder cannot be opened as
                // a file, so the open that follows the answer must fail.
                QVERIFY(QFile::rename(path, path + ".old"));
                QVERIFY(QDir().mkdir(path));
            }
        };
        boxes.Answer(Answer::No);
        w->mnmOtvori->trigger();
        QCOMPARE(boxes.asked.size(), size_t(2));
        QCOMPARE(boxes.asked[1].text, "Cannot open file " + f.DbPath() + ".");
        QCOMPARE(w->lstList->questions()->count(), 0);
        QCOMPARE(w->cmbVrsta->currentIndex(), 0);
        QCOMPARE(f.StatusText(0), QStringLiteral("Pitanja u vrsti: 0"));
        QCOMPARE(f.StatusText(1), QStringLiteral("Ukupno pitanja: 0"));
        QVERIFY(w->databaseFile().isOpen());
        QVERIFY(!w->database().isModified());
    }
};

// Supplies main() with a QApplication and runs the slots above. The .moc file included after it is
// needed because the Q_OBJECT class is defined in a .cpp file and not in a header.
QTEST_MAIN(MainWindowTests)
#include "main_window_tests.moc"
