// The commands on listed questions, through the real main window: delete one, delete all of the
// level shown, move to another level, the pop-up menu that offers them, and their keys.
#include "support/mainwindow_fixture.h"
#include "support/messagebox_script.h"
#include "support/typing.h"

#include "core/databasefile.h"
#include "gui/resources.h"
#include "gui/style.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QtTest>

namespace {

// How a command is reached.
enum Via { Key, MainMenu, PopUp };

// The tests compare these two texts with the box's text character for character, so a change of
// wording in the program has to be made here too.
const std::string kDeleteOne = "Da li zelite da obrisete selektovano pitanje?";
const std::string kDeleteAll = "Da li zaista zelite da obrisete sva pitanja selektovane vrste?";

// Shows a level by its number, 1 to 4, while the combo box counts from 0: level 3 is index 2.
// Setting the index from code does not emit activated, which Qt keeps for a user's choice, so the
// signal is emitted by hand after the index is in place.
void ShowLevel(WindowParts* w, int level) {
    w->cmbVrsta->setCurrentIndex(level - 1);
    emit w->cmbVrsta->activated(level - 1);
}

// Selects a row as the user does, with a press on a cell that is not the category's.
void ClickRow(WindowParts* w, int row) {
    // Column 1 is used because a press on the category column, 8, opens the picker. The row counts
    // within the rows shown, not within the store, so a filter shifts it. visualRect gives
    // viewport coordinates, hence the click goes to the viewport and not to the list itself.
    const QRect cell = w->lstList->visualRect(w->lstList->questions()->index(row, 1));
    QTest::mouseClick(w->lstList->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(w->lstList->selectedRow(), row);
}

// Only announces the menu without showing it, so no pop-up window takes the keyboard or has to be
// closed. What is connected to aboutToShow sets the entries' enabled state, so a test calls this
// after selecting its row and before it looks at an entry or triggers it.
void OpenPopUp(WindowParts* w) {
    emit w->mnmPopUp->aboutToShow();
}

// The question texts of a level in store order.
QStringList Stored(WindowParts* w, int level) {
    // The stored bytes are decoded from code page 1250, as Names does with the expected texts, so
    // the two lists can be compared directly.
    QStringList out;
    const QuestionList& l = w->database().list(level);
    for (int i = 0; i < l.count(); ++i)
        out << fromCp1250(std::string(l.at(i)->Pitanje));
    return out;
}

// The counterpart of Stored for expected data: element 0 of a question's texts is the question
// itself, and the order of the level is kept.
QStringList Names(const LevelTexts& level) {
    QStringList out;
    for (const QuestionTexts& q : level)
        out << fromCp1250(q[0]);
    return out;
}

// Sums the four levels, so a question lost or doubled by a move shows up even where the level
// shown looks right.
int Total(WindowParts* w) {
    int n = 0;
    for (int l = 1; l <= 4; ++l)
        n += w->database().list(l).count();
    return n;
}

// Copies the nine fields in index order into the same type that MakeQuestion returns, so one
// comparison covers a whole question. The strings are copies and do not depend on the question
// staying alive.
QuestionTexts TextsOf(Question* p) {
    QuestionTexts t;
    for (int i = 0; i < 9; ++i)
        t[static_cast<size_t>(i)] = std::string(p->field(i));
    return t;
}

// Six questions in all, 3 + 1 + 1 + 1, and the tests below count on that 6. No level is empty, so
// row 0 can be pressed at whichever level is shown. Each call builds a new array, which a test may
// edit to form its expected result.
std::array<LevelTexts, 4> Levels() {
    return {LevelTexts{MakeQuestion("Prvo", "Sport"), MakeQuestion("Drugo", "Film"),
                       MakeQuestion("Trece")},
            LevelTexts{MakeQuestion("Jedino")}, LevelTexts{MakeQuestion("Stari", "Ostalo")},
            LevelTexts{MakeQuestion("Cetvrto")}};
}

// Builds the expected status text, while the overload without arguments joins the first two status
// bar panes with the same separator. Counts(2, 5) gives "Pitanja u vrsti: 2 / Ukupno pitanja: 5";
// the first number is the rows shown, which a filter makes smaller than the level.
QString Counts(int shown, int total) {
    return QStringLiteral("Pitanja u vrsti: %1 / Ukupno pitanja: %2").arg(shown).arg(total);
}
QString Counts() {
    return MainWindowFixture::StatusText(0) + " / " + MainWindowFixture::StatusText(1);
}

} // namespace

// Each test starts its own main window, so no selection, filter or modified flag passes from one
// test to the next. Where a command should be confirmed, the answer is queued in the
// MessageBoxScript before the command is given, and the boxes that came up are then read from its
// asked list.
class ListCommandsTests : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once before the first test function, so the resources and the font are set
    // up before a main window is built.
    void initTestCase() {
        resources::init();
        style::registerTahoma();
    }

    // Delete one: asks first, and only Yes removes the question, its row and nothing else.
    void deleteSelected_data() {
        // The values of a row are streamed in the order of these columns and fetched by name in
        // the test. Via and Answer travel as int and are cast back there.
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("via");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("Delete key, Yes")
            << 1 << 1 << int(Key) << int(Answer::Yes) << QStringList{"Prvo", "Trece"};
        QTest::newRow("Delete key, No")
            << 1 << 1 << int(Key) << int(Answer::No) << QStringList{"Prvo", "Drugo", "Trece"};
        QTest::newRow("main menu, Yes")
            << 1 << 0 << int(MainMenu) << int(Answer::Yes) << QStringList{"Drugo", "Trece"};
        QTest::newRow("pop-up, Yes")
            << 1 << 2 << int(PopUp) << int(Answer::Yes) << QStringList{"Prvo", "Drugo"};
        QTest::newRow("pop-up, No")
            << 1 << 2 << int(PopUp) << int(Answer::No) << QStringList{"Prvo", "Drugo", "Trece"};
        // Deleting the last question leaves an empty level: no captions, nothing stored, and a
        // status text of 0 in the level and 5 in total.
        QTest::newRow("the only question of a level")
            << 2 << 0 << int(Key) << int(Answer::Yes) << QStringList{};
    }
    void deleteSelected() {
        QFETCH(int, level);
        QFETCH(int, row);
        QFETCH(int, via);
        QFETCH(int, answer);
        QFETCH(QStringList, left);
        MainWindowFixture f;
        MessageBoxScript boxes;
        WindowParts* w = f.Start(Levels());
        ShowLevel(w, level);
        const int before = w->lstList->questions()->count();
        ClickRow(w, row);
        // Nothing has changed yet while the question is up.
        boxes.onAsk = [&](const AskedBox&) {
            // The rows shown and the store are both checked, since either could change too early.
            // A failing QCOMPARE here leaves only this lambda; the test function goes on, though
            // it is still reported as failed.
            QCOMPARE(w->lstList->questions()->count(), before);
            QCOMPARE(w->database().list(level).count(), before);
        };
        // Queued before the command, because the box is answered while the command is still
        // running.
        boxes.Answer(Answer(answer));
        switch (via) {
        case Key:
            QTest::keyClick(w->lstList, Qt::Key_Delete);
            break;
        case MainMenu:
            // The main menu's action is triggered directly; its enabled state follows from the
            // press on the row just made.
            w->spbObrisi->trigger();
            break;
        case PopUp:
            // The opening has to come first: it brings the delete entry's state up to date with
            // the row just pressed.
            OpenPopUp(w);
            QVERIFY(w->ppmObrisiP->isEnabled());
            w->ppmObrisiP->trigger();
            break;
        }
        QCOMPARE(boxes.asked.size(), size_t(1));
        QCOMPARE(boxes.asked[0].text, kDeleteOne);
        QCOMPARE(boxes.asked[0].caption, std::string("Potvrda"));
        QCOMPARE(boxes.asked[0].kind, BoxKind::Question);
        // The view and the store are compared separately, so a row removed from only one of them
        // is caught.
        QCOMPARE(f.Captions(), left);
        QCOMPARE(Stored(w, level), left);
        const bool yes = Answer(answer) == Answer::Yes;
        QCOMPARE(w->database().isModified(), yes);
        QCOMPARE(Counts(), Counts(int(left.size()), 6 - (yes ? 1 : 0)));
        // A delete leaves no row selected, so a second press of Delete cannot take the
        // neighbouring question. After No the pressed row stays selected.
        QCOMPARE(w->lstList->selectedRow(), yes ? -1 : row);
        for (int l = 1; l <= 4; ++l)
            if (l != level)
                QCOMPARE(Stored(w, l), Names(Levels()[size_t(l - 1)]));
    }

    // Without a selected row nothing is asked, also while the delete item is still enabled
    // (a refill drops the selection without reporting it).
    void deleteWithoutSelection() {
        MainWindowFixture f;
        MessageBoxScript boxes;
        WindowParts* w = f.Start(Levels());
        // In a window just opened no row is selected, so the item starts out disabled and the key
        // has nothing to act on.
        QVERIFY(!w->spbObrisi->isEnabled());
        QTest::keyClick(w->lstList, Qt::Key_Delete);
        QVERIFY(boxes.asked.empty());

        ClickRow(w, 1);
        // A refill under a new filter text: the selection is gone, while the delete item keeps
        // the state the list view last reported.
        w->txtFilter->setText("D");
        // Of the three captions only "Drugo" passes the filter. It was the selected question and
        // is still in view, yet the selection is gone.
        QCOMPARE(f.Captions(), QStringList{"Drugo"});
        QCOMPARE(w->lstList->selectedRow(), -1);
        // Enabled by hand so that the triggers below reach the command: what is tested is the
        // command's own check for a selected row, not a disabled item.
        w->spbObrisi->setEnabled(true);
        // The key, the main menu and the pop-up are tried in turn. A Yes is queued for each, so
        // that a box wrongly shown would be confirmed and the loss would show in the store.
        for (int i = 0; i < 3; ++i) {
            boxes.Answer(Answer::Yes);
            if (i == 0)
                QTest::keyClick(w->lstList, Qt::Key_Delete);
            else if (i == 1)
                w->spbObrisi->trigger();
            else {
                OpenPopUp(w);
                w->ppmObrisiP->trigger();
            }
            QVERIFY(boxes.asked.empty());
        }
        QCOMPARE(f.Captions(), QStringList{"Drugo"});
        QCOMPARE(Stored(w, 1), QStringList({"Prvo", "Drugo", "Trece"}));
        QVERIFY(!w->database().isModified());
    }

    // Delete all takes every question of the level, those the filter hides too, but only when
    // at least one row is shown.
    void deleteAll_data() {
        // "left" is the number of questions still stored in level I, not the number of rows shown;
        // "asked" tells whether a box is expected.
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("via");
        QTest::addColumn<bool>("fromFilterBox");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<int>("left");
        // Only two rows are in view, yet 0 are left: the filter narrows what is seen, not what the
        // command deletes.
        QTest::newRow("2 of 10 shown, Shift+Del in the filter box, Yes")
            << "Alfa" << int(Key) << true << int(Answer::Yes) << true << 0;
        QTest::newRow("2 of 10 shown, main menu, Yes")
            << "Alfa" << int(MainMenu) << false << int(Answer::Yes) << true << 0;
        QTest::newRow("2 of 10 shown, pop-up, No")
            << "Alfa" << int(PopUp) << false << int(Answer::No) << true << 10;
        QTest::newRow("all shown, Shift+Del in the list, Yes")
            << "" << int(Key) << false << int(Answer::Yes) << true << 0;
        // A Yes is scripted here as well, but no box may use it, and the ten hidden questions
        // stay.
        QTest::newRow("none shown, Shift+Del in the filter box")
            << "Zzz" << int(Key) << true << int(Answer::Yes) << false << 10;
        QTest::newRow("none shown, main menu")
            << "Zzz" << int(MainMenu) << false << int(Answer::Yes) << false << 10;
        QTest::newRow("none shown, pop-up")
            << "Zzz" << int(PopUp) << false << int(Answer::Yes) << false << 10;
    }
    void deleteAll() {
        QFETCH(QString, filter);
        QFETCH(int, via);
        QFETCH(bool, fromFilterBox);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(int, left);
        MainWindowFixture f;
        MessageBoxScript boxes;
        LevelTexts ten;
        // The two "Alfa" questions stand at positions 1 and 6, so hidden questions lie before,
        // between and after the rows shown.
        for (const char* q : {"Beta 1", "Alfa 1", "Beta 2", "Beta 3", "Beta 4", "Beta 5", "Alfa 2",
                              "Beta 6", "Beta 7", "Beta 8"})
            ten.push_back(MakeQuestion(q));
        // One question in level II shows that the command stays within its level, and accounts for
        // the + 1 in the expected total below.
        WindowParts* w = f.Start({ten, LevelTexts{MakeQuestion("Drugi nivo")}, {}, {}});
        w->txtFilter->setFocus();
        TypeText(w->txtFilter, filter);
        // Taken after the filter is typed and before the command: 2 for "Alfa", 0 for "Zzz" and 10
        // for an empty filter.
        const int shown = w->lstList->questions()->count();
        if (!fromFilterBox)
            w->lstList->setFocus();
        boxes.onAsk = [&](const AskedBox&) {
            QCOMPARE(w->database().list(1).count(), 10);
            QCOMPARE(w->lstList->questions()->count(), shown);
        };
        boxes.Answer(Answer(answer));
        switch (via) {
        case Key:
            // The casts give both branches one pointer type, which the conditional operator needs.
            // Shift+Del is also the cut key of a line edit on some platforms, which is why it is
            // sent to the filter box too.
            QTest::keyClick(fromFilterBox ? static_cast<QWidget*>(w->txtFilter)
                                          : static_cast<QWidget*>(w->lstList),
                            Qt::Key_Delete, Qt::ShiftModifier);
            break;
        case MainMenu:
            w->spbObrisiSve->trigger();
            break;
        case PopUp:
            OpenPopUp(w);
            // The entry is enabled even when no row is shown, so in the "Zzz" case it is the
            // command that declines, not the menu.
            QVERIFY(w->ppmObrisiSP->isEnabled());
            w->ppmObrisiSP->trigger();
            break;
        }
        QCOMPARE(boxes.asked.size(), size_t(asked ? 1 : 0));
        if (asked) {
            QCOMPARE(boxes.asked[0].text, kDeleteAll);
            QCOMPARE(boxes.asked[0].caption, std::string("Potvrda"));
            QCOMPARE(boxes.asked[0].kind, BoxKind::Question);
        }
        // The key never reached the filter box.
        QCOMPARE(w->txtFilter->text(), filter);
        QCOMPARE(w->database().list(1).count(), left);
        QCOMPARE(Stored(w, 2), QStringList{"Drugi nivo"});
        QCOMPARE(w->database().isModified(), left == 0);
        QCOMPARE(w->lstList->questions()->count(), left == 0 ? 0 : shown);
        // After Yes the figures are 0 and 1. After No with "Alfa" they are 2 and 11, and with
        // "Zzz" they are 0 and 11.
        QCOMPARE(Counts(), Counts(left == 0 ? 0 : shown, left + 1));
        QCOMPARE(w->Current(), &w->database().list(1));
        if (left == 0) {
            // Nothing of the level comes back with another filter text.
            w->txtFilter->clear();
            QCOMPARE(f.Captions(), QStringList());
        }
    }

    // Moving puts a copy of all nine texts at the end of the target level and frees the question
    // where it was; only the Yes answer moves.
    void moveFromLevelOneToThree() {
        MainWindowFixture f;
        MessageBoxScript boxes;
        WindowParts* w = f.Start(Levels());
        ClickRow(w, 1);
        OpenPopUp(w);
        QVERIFY(w->mnmKat3->isEnabled());
        // Runs for both boxes below. The counts 3 and 1 hold the second time too, because the
        // first answer, No, must have changed nothing.
        boxes.onAsk = [&](const AskedBox&) {
            QCOMPARE(Stored(w, 1).size(), 3);
            QCOMPARE(Stored(w, 3).size(), 1);
        };
        boxes.Answer(Answer::No);
        w->mnmKat3->trigger();
        QCOMPARE(boxes.asked.size(), size_t(1));
        QCOMPARE(f.Captions(), QStringList({"Prvo", "Drugo", "Trece"}));
        QVERIFY(!w->database().isModified());

        boxes.Answer(Answer::Yes);
        // The same opening of the pop-up serves again: after No the row is still selected and the
        // entry still enabled.
        w->mnmKat3->trigger();
        // The script keeps the earlier box, so the second one is at index 1.
        QCOMPARE(boxes.asked.size(), size_t(2));
        QCOMPARE(boxes.asked[1].text,
                 std::string("Da li zaista zelite da premestite pitanje u \" III \"?"));
        QCOMPARE(boxes.asked[1].caption, std::string("Potvrda"));
        QCOMPARE(boxes.asked[1].kind, BoxKind::Question);
        QCOMPARE(f.Captions(), QStringList({"Prvo", "Trece"}));
        QCOMPARE(Stored(w, 1), QStringList({"Prvo", "Trece"}));
        // The moved question goes behind "Stari", the one already there, and keeps its category,
        // as the next line checks.
        QCOMPARE(Stored(w, 3), QStringList({"Stari", "Drugo"}));
        QCOMPARE(TextsOf(w->database().list(3).at(1)), MakeQuestion("Drugo", "Film"));
        // The level shown drops to 2 while the total stays 6, since a move neither adds nor
        // removes a question overall.
        QCOMPARE(Counts(), Counts(2, 6));
        QVERIFY(w->database().isModified());
        QCOMPARE(w->lstList->selectedRow(), -1);
        QCOMPARE(w->Current(), &w->database().list(1));

        QTest::keyClick(w->lstList, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(!w->database().isModified());
        // The expected file is built by the same move on a fresh copy of the start texts. The
        // question is appended to level III before it is erased from level I, because after the
        // erase index 1 would be "Trece".
        auto saved = Levels();
        saved[2].push_back(saved[0][1]);
        saved[0].erase(saved[0].begin() + 1);
        // Compares the whole saved file, so the order of the questions and the levels not involved
        // are covered as well.
        QCOMPARE(ReadFile(f.DbPath()), DatabaseImage(saved));

        ShowLevel(w, 3);
        QCOMPARE(f.Captions(), QStringList({"Stari", "Drugo"}));
    }

    // The question names the target as its menu entry does, between two quotes and blanks.
    void moveQuestionNamesTheTarget_data() {
        QTest::addColumn<int>("shown");
        QTest::addColumn<int>("target");
        QTest::addColumn<QString>("question");
        QTest::newRow("I to II") << 1 << 2
                                 << "Da li zaista zelite da premestite pitanje u \" II \"?";
        QTest::newRow("I to III") << 1 << 3
                                  << "Da li zaista zelite da premestite pitanje u \" III \"?";
        QTest::newRow("I to IV")
            << 1 << 4 << "Da li zaista zelite da premestite pitanje u \" IV (najlaksa pitanja) \"?";
        QTest::newRow("II to I")
            << 2 << 1 << "Da li zaista zelite da premestite pitanje u \" I (najteza pitanja) \"?";
    }
    void moveQuestionNamesTheTarget() {
        QFETCH(int, shown);
        QFETCH(int, target);
        QFETCH(QString, question);
        MainWindowFixture f;
        MessageBoxScript boxes;
        WindowParts* w = f.Start(Levels());
        ShowLevel(w, shown);
        ClickRow(w, 0);
        OpenPopUp(w);
        // The target counts from 1 and the array from 0: target 3 is entries[2].
        QAction* const entries[] = {w->mnmKat1, w->mnmKat2, w->mnmKat3, w->mnmKat4};
        entries[target - 1]->trigger();
        QCOMPARE(boxes.asked.size(), size_t(1));
        QCOMPARE(QString::fromStdString(boxes.asked[0].text), question);
        // Closing the box is No: nothing moved.
        for (int l = 1; l <= 4; ++l)
            QCOMPARE(Stored(w, l), Names(Levels()[size_t(l - 1)]));
        // The row stays selected after a refusal, so the user can choose another target at once.
        QCOMPARE(w->lstList->selectedRow(), 0);
        QVERIFY(!w->database().isModified());
    }

    // The pop-up offers the three other levels, and only with a row selected; its edit and
    // delete entries take the state of the main menu's. Each opening starts from everything
    // disabled.
    void popUpEntries_data() {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("select");
        QTest::addColumn<bool>("izmeni");
        QTest::addColumn<bool>("obrisi");
        QTest::addColumn<QList<bool>>("targets");
        QTest::newRow("level I") << 1 << true << true << true
                                 << QList<bool>{false, true, true, true};
        QTest::newRow("level II") << 2 << true << true << true
                                  << QList<bool>{true, false, true, true};
        QTest::newRow("level III")
            << 3 << true << true << true << QList<bool>{true, true, false, true};
        QTest::newRow("level IV") << 4 << true << true << true
                                  << QList<bool>{true, true, true, false};
        QTest::newRow("no row selected")
            << 2 << false << false << false << QList<bool>{false, false, false, false};
        // The main menu's items keep whatever the list view last reported; a refill drops the
        // selection without a report.
        QTest::newRow("no row selected, items still enabled")
            << 2 << false << true << true << QList<bool>{false, false, false, false};
        QTest::newRow("edit enabled, delete not")
            << 3 << true << true << false << QList<bool>{true, true, false, true};
        QTest::newRow("delete enabled, edit not")
            << 3 << false << false << true << QList<bool>{false, false, false, false};
    }
    void popUpEntries() {
        QFETCH(int, level);
        QFETCH(bool, select);
        QFETCH(bool, izmeni);
        QFETCH(bool, obrisi);
        QFETCH(QList<bool>, targets);
        MainWindowFixture f;
        WindowParts* w = f.Start(Levels());
        // An earlier opening at level IV with a row selected.
        ShowLevel(w, 4);
        ClickRow(w, 0);
        OpenPopUp(w);
        QVERIFY(w->ppmObrisiP->isEnabled() && w->ppmIzmeniP->isEnabled());
        QVERIFY(w->mnmKat1->isEnabled());

        ShowLevel(w, level);
        w->lstList->setSelectedRow(-1);
        if (select)
            ClickRow(w, 0);
        QCOMPARE(w->lstList->selectedRow(), select ? 0 : -1);
        // Set after the selection is settled, because a change of selection reported by the list
        // sets these two items itself and would overwrite the values wanted here.
        w->spbIzmeni->setEnabled(izmeni);
        w->spbObrisi->setEnabled(obrisi);
        OpenPopUp(w);
        QAction* const entries[] = {w->mnmKat1, w->mnmKat2, w->mnmKat3, w->mnmKat4};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(entries[i]->isEnabled(), targets[i]);
        QCOMPARE(w->ppmIzmeniP->isEnabled(), izmeni);
        QCOMPARE(w->ppmObrisiP->isEnabled(), obrisi);
        // These four do not depend on a selected row, so they are expected enabled in each case,
        // including those without a selection.
        for (QAction* a : {w->ppmNovoP, w->ppmObrisiSP, w->Oprogramu2, w->Prenesi1->menuAction()})
            QVERIFY(a->isEnabled());
    }

    // A level holds at most 65,535 questions (the file counts them in 16 bits): a move into a
    // full level is refused before anything is asked or changed.
    void moveIntoAFullLevel_data() {
        QTest::addColumn<int>("held");
        QTest::addColumn<bool>("moved");
        // Level II is filled to 65,534, so the move brings it to exactly 65,535: the limit itself
        // is still allowed.
        QTest::newRow("one place left") << MaxQuestionsPerLevel - 1 << true;
        QTest::newRow("full") << MaxQuestionsPerLevel << false;
    }
    void moveIntoAFullLevel() {
        QFETCH(int, held);
        QFETCH(bool, moved);
        MainWindowFixture f;
        MessageBoxScript boxes;
        WindowParts* w = f.Start(Levels());
        // A reference to the window's own list, not a copy, so the questions added here are what
        // the move finds and the later counts show its effect.
        QuestionList& two = w->database().list(2);
        // The list is filled directly instead of through a command. The later check that a refused
        // move leaves the database unmodified relies on add not setting that flag.
        while (two.count() < held)
            two.add({"q", "a", "b", "c", "d", "", "", "", ""});
        ClickRow(w, 1);
        OpenPopUp(w);
        boxes.Answer(Answer::Yes);
        w->mnmKat2->trigger();
        // One box in either case: the usual confirmation when there is room, or the warning alone
        // when the level is full.
        QCOMPARE(boxes.asked.size(), size_t(1));
        // The same count for both rows: 65,534 + 1 after the move, or 65,535 left as it was.
        QCOMPARE(two.count(), MaxQuestionsPerLevel);
        if (moved) {
            QCOMPARE(boxes.asked[0].caption, std::string("Potvrda"));
            QCOMPARE(TextsOf(two.at(MaxQuestionsPerLevel - 1)), MakeQuestion("Drugo", "Film"));
            QCOMPARE(f.Captions(), QStringList({"Prvo", "Trece"}));
            QVERIFY(w->database().isModified());
            return;
        }
        // The refusal names the level and the limit, and comes as a warning instead of the
        // question, so there is nothing to confirm.
        QCOMPARE(boxes.asked[0].text,
                 std::string("Vrsta pitanja \"II\" vec ima 65535 pitanja, koliko baza najvise "
                             "prima. Pitanje se ne moze premestiti."));
        QCOMPARE(boxes.asked[0].caption, std::string("Greska"));
        QCOMPARE(boxes.asked[0].kind, BoxKind::Warning);
        QCOMPARE(f.Captions(), QStringList({"Prvo", "Drugo", "Trece"}));
        QCOMPARE(Stored(w, 1), QStringList({"Prvo", "Drugo", "Trece"}));
        QCOMPARE(TextsOf(w->database().list(1).at(1)), MakeQuestion("Drugo", "Film"));
        QCOMPARE(w->lstList->selectedRow(), 1);
        QVERIFY(!w->database().isModified());
        // The question can still go to a level with room.
        boxes.Answer(Answer::Yes);
        // The entry still works after the refusal because the row kept its selection, and "Drugo"
        // lands behind "Cetvrto".
        w->mnmKat4->trigger();
        QCOMPARE(Stored(w, 4), QStringList({"Cetvrto", "Drugo"}));
    }

    // The move does nothing, and asks nothing, for an entry that is not a move target, without a
    // selected row, or into the level shown.
    void moveThatDoesNothing_data() {
        // Tags 100 and 105 lie just outside the range of the move targets, and 101 is level I, the
        // level shown at the start. The values 0 and -1 are not tags but tell the test to leave
        // the tag out or to pass no entry.
        QTest::addColumn<int>("tag");
        QTest::addColumn<bool>("select");
        QTest::newRow("tag 100") << 100 << true;
        QTest::newRow("tag 105") << 105 << true;
        QTest::newRow("no tag") << 0 << true;
        QTest::newRow("no entry") << -1 << true;
        QTest::newRow("no row selected") << 103 << false;
        QTest::newRow("the level shown") << 101 << true;
    }
    void moveThatDoesNothing() {
        QFETCH(int, tag);
        QFETCH(bool, select);
        MainWindowFixture f;
        MessageBoxScript boxes;
        WindowParts* w = f.Start(Levels());
        if (select)
            ClickRow(w, 0);
        // A separate action is used because it can carry any tag. Its text is that of a real
        // target, so a move that went by the caption instead of the tag would be noticed.
        QAction entry(QStringLiteral("II"));
        if (tag > 0)
            entry.setData(tag);
        boxes.Answer(Answer::Yes);
        // Called directly, past the menu, because the menu would keep some of these cases from
        // arising by disabling its entries. The function itself has to cope with a null entry, a
        // missing tag and no selection.
        w->window->moveSelectedQuestion(tag < 0 ? nullptr : &entry);
        QVERIFY(boxes.asked.empty());
        QCOMPARE(Stored(w, 1), QStringList({"Prvo", "Drugo", "Trece"}));
        QCOMPARE(Total(w), 6);
        QCOMPARE(f.Captions(), QStringList({"Prvo", "Drugo", "Trece"}));
        QVERIFY(!w->database().isModified());
    }
};

// Supplies main with the application object that widgets need. The moc file is included after it
// because the class with Q_OBJECT is defined in a source file, not in a header.
QTEST_MAIN(ListCommandsTests)
#include "list_commands_tests.moc"
