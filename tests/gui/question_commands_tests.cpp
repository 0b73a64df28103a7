// The new-question and change-question commands, driven through the real main window and the real
// entry dialog: the ways to open the dialog and what it shows, where a new question goes in the
// list and in the file, what a change keeps, what cancelling leaves, the warnings of a question
// already written or of answers that repeat, and the texts the store cannot hold.
#include "support/mainwindow_fixture.h"
#include "support/messagebox_script.h"
#include "support/typing.h"

#include "core/databasefile.h"
#include "gui/resources.h"
#include "gui/style.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>
#include <functional>

namespace {

DialogParts* Dlg() {
    return MainWindowFixture::Dialog();
}

std::array<QLineEdit*, 8> Boxes() {
    return Dlg()->boxes();
}

QStringList BoxTexts() {
    QStringList out;
    for (QLineEdit* b : Boxes())
        out << b->text();
    return out;
}

// Types the texts into the boxes, as the user would, each replacing what its box held.
void TypeBoxes(const QStringList& texts) {
    const auto b = Boxes();
    for (size_t i = 0; i < b.size(); ++i) {
        b[i]->setFocus();
        b[i]->selectAll();
        if (texts[int(i)].isEmpty())
            QTest::keyClick(b[i], Qt::Key_Backspace);
        else
            TypeText(b[i], texts[int(i)]);
    }
}

void Prihvati() {
    QTest::mouseClick(Dlg()->spbOk, Qt::LeftButton);
}

void Odustani() {
    QTest::mouseClick(Dlg()->spbCancel, Qt::LeftButton);
}

// A record's nine texts, or a row's nine cells, as the user reads them.
QStringList RecordTexts(const Question* p) {
    QStringList out;
    for (int i = 0; i < Question::FieldCount; ++i)
        out << fromCp1250(p->field(i));
    return out;
}

QStringList RowTexts(int row) {
    const QuestionListModel* m = MainWindowFixture::W()->lstList->questions();
    QStringList out;
    for (int c = 0; c < QuestionListModel::ColumnCount; ++c)
        out << m->data(m->index(row, c), Qt::DisplayRole).toString();
    return out;
}

QuestionTexts ToQuestion(const QStringList& nine) {
    QuestionTexts q;
    for (size_t i = 0; i < q.size(); ++i)
        q[i] = W1250(nine[int(i)].toUtf8().constData());
    return q;
}

// What the entry dialog showed when it came up.
struct Shown {
    bool shown = false;
    QString level;
    QStringList texts;
    bool focusInQuestion = false;
};

// Runs a command and, if it opens the entry dialog, plays the user in it: `user` works the
// dialog; whatever it leaves open is closed through the window frame, so the command always
// returns.
Shown Drive(const std::function<void()>& command, const std::function<void()>& user = {}) {
    Shown s;
    QTimer::singleShot(0, Dlg()->dialog, [&] {
        if (!Dlg()->dialog->isVisible())
            return; // the command opened nothing
        if (!QTest::qWaitForWindowExposed(Dlg()->dialog))
            qWarning("entry dialog not exposed");
        s.shown = true;
        s.level = Dlg()->lblVrsta->text();
        s.texts = BoxTexts();
        s.focusInQuestion = Dlg()->txtPitanje->hasFocus();
        if (user)
            user();
        if (Dlg()->dialog->isVisible())
            Dlg()->dialog->close();
    });
    command();
    QCoreApplication::processEvents(); // the timer above, when no dialog ran it
    // The offscreen platform leaves the closed dialog the active window; a window manager would
    // give the activation back to the main window.
    QApplication::setActiveWindow(MainWindowFixture::W()->window);
    return s;
}

void ChooseLevel(WindowParts* w, int level) {
    w->cmbVrsta->setCurrentIndex(level - 1);
    emit w->cmbVrsta->activated(level - 1);
}

void PressKey(QWidget* widget, Qt::Key key) {
    widget->setFocus();
    QTest::keyClick(widget, key);
}

int RowOf(const QString& caption) {
    return MainWindowFixture::Captions().indexOf(caption);
}

const QStringList kStale = {"staro", "od", "ranije", "x", "y", "z", "u", "v"};

// Level II holds the questions the tests work on; the others make the file's blocks meaningful.
std::array<LevelTexts, 4> Levels() {
    return {LevelTexts{MakeQuestion("Prvo", "Film")},
            LevelTexts{MakeQuestion("beta", "Sport"), MakeQuestion("Alfa", "Film"),
                       MakeQuestion("gama")},
            LevelTexts{MakeQuestion("Trece")}, LevelTexts{}};
}

enum Opener { EnterInList, EnterInFilter, EnterInLevelPicker, EnterInSortBox, MenuItem, PopupItem };

} // namespace

class QuestionCommandsTests : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        resources::init();
        style::registerTahoma();
    }
    void cleanup() { QToolTip::hideText(); }

    // --- New question ---

    void newQuestionOpensTheDialogEmpty_data() {
        QTest::addColumn<int>("opener");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("levelName");
        QTest::newRow("Enter in the list") << int(EnterInList) << 1 << "I (najteza pitanja)";
        QTest::newRow("Enter in the filter box") << int(EnterInFilter) << 2 << "II";
        QTest::newRow("Enter in the level picker") << int(EnterInLevelPicker) << 3 << "III";
        QTest::newRow("Enter in the sort box")
            << int(EnterInSortBox) << 4 << "IV (najlaksa pitanja)";
        QTest::newRow("menu item") << int(MenuItem) << 2 << "II";
        QTest::newRow("pop-up item") << int(PopupItem) << 4 << "IV (najlaksa pitanja)";
    }
    void newQuestionOpensTheDialogEmpty() {
        QFETCH(int, opener);
        QFETCH(int, level);
        QFETCH(QString, levelName);
        MainWindowFixture f;
        MessageBoxScript boxes;
        WindowParts* w = f.Start(Levels());
        ChooseLevel(w, level);
        const int rowsBefore = w->lstList->questions()->count();
        // Texts and a level name left from an earlier showing.
        for (size_t i = 0; i < 8; ++i)
            Boxes()[i]->setText(kStale[int(i)]);
        Dlg()->lblVrsta->setText("staro");
        QSignalSpy nov(w->actNov, &QAction::triggered);
        QSignalSpy edit(w->actEdit, &QAction::triggered);

        const Shown s = Drive(
            [&] {
                switch (opener) {
                case EnterInList:
                    PressKey(w->lstList, Qt::Key_Return);
                    break;
                case EnterInFilter:
                    PressKey(w->txtFilter, Qt::Key_Return);
                    break;
                case EnterInLevelPicker:
                    PressKey(w->cmbVrsta, Qt::Key_Enter);
                    break;
                case EnterInSortBox:
                    PressKey(w->chkSort, Qt::Key_Return);
                    break;
                case MenuItem:
                    w->spbNovoPitanje->trigger();
                    break;
                case PopupItem:
                    w->ppmNovoP->trigger();
                    break;
                }
            },
            [&] {
                // While the dialog is up, Enter and F2 stay in it.
                const int novBefore = nov.count();
                QTest::keyClick(Dlg()->txtPitanje, Qt::Key_Return);
                QTest::keyClick(Dlg()->txtPitanje, Qt::Key_F2);
                QCOMPARE(nov.count(), novBefore);
                QCOMPARE(edit.count(), 0);
                QVERIFY(Dlg()->dialog->isVisible());
                Odustani();
            });
        QVERIFY(s.shown);
        QCOMPARE(s.texts, QStringList(8, QString()));
        QCOMPARE(s.level, levelName);
        QVERIFY(s.focusInQuestion);
        QVERIFY(!Dlg()->dialog->isVisible());
        // Cancelled: nothing changed.
        QCOMPARE(w->lstList->questions()->count(), rowsBefore);
        QCOMPARE(w->Current()->count(), int(Levels()[size_t(level - 1)].size()));
        QVERIFY(!w->database().isModified());
        QVERIFY(boxes.asked.empty());
    }

    // The new row goes last whatever the filter and the sort, until the next refill puts it in
    // its place; the record goes to the end of the level, in memory and in the file.
    void newQuestionIsAppended_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("sort");
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("afterRefill"); // the same filter and sort
        QTest::newRow("store order") << "" << false << QStringList{"beta", "Alfa", "gama"}
                                     << QStringList{"beta", "Alfa", "gama", "Avion"};
        QTest::newRow("filter hides it")
            << "g" << false << QStringList{"gama"} << QStringList{"gama"};
        QTest::newRow("sorted") << "" << true << QStringList{"Alfa", "beta", "gama"}
                                << QStringList{"Alfa", "Avion", "beta", "gama"};
        QTest::newRow("sorted, filter hides it")
            << "b" << true << QStringList{"beta"} << QStringList{"beta"};
        QTest::newRow("sorted, filter keeps it")
            << "a" << true << QStringList{"Alfa"} << QStringList{"Alfa", "Avion"};
    }
    void newQuestionIsAppended() {
        QFETCH(QString, filter);
        QFETCH(bool, sort);
        QFETCH(QStringList, before);
        QFETCH(QStringList, afterRefill);
        MainWindowFixture f;
        MessageBoxScript boxes;
        WindowParts* w = f.Start(Levels());
        ChooseLevel(w, 2);
        w->txtFilter->setText(filter);
        w->chkSort->setChecked(sort);
        QCOMPARE(f.Captions(), before);
        w->lstList->setSelectedRow(0);
        Question* const selected = w->lstList->questions()->record(0);

        const QStringList typed = {"Avion", "Let", "a", "b", "c", "", "", "f"};
        const Shown s = Drive([&] { PressKey(w->lstList, Qt::Key_Return); },
                              [&] {
                                  TypeBoxes(typed);
                                  Prihvati();
                              });
        QVERIFY(s.shown);
        QVERIFY(boxes.asked.empty());

        QCOMPARE(f.Captions(), before + QStringList{"Avion"});
        const int last = w->lstList->questions()->count() - 1;
        Question* const added = w->database().list(2).at(3);
        QCOMPARE(w->database().list(2).count(), 4);
        QCOMPARE(w->lstList->questions()->record(last), added);
        QCOMPARE(RecordTexts(added), typed + QStringList{""});
        QCOMPARE(RowTexts(last), typed + QStringList{""});
        QVERIFY(added->Kategorija.empty());
        // The selection stays where it was.
        QCOMPARE(w->lstList->selectedRow(), 0);
        QCOMPARE(w->lstList->questions()->record(0), selected);
        QVERIFY(w->database().isModified());
        QCOMPARE(f.StatusText(0), QStringLiteral("Pitanja u vrsti: %1").arg(before.size() + 1));
        QCOMPARE(f.StatusText(1), QStringLiteral("Ukupno pitanja: 6"));

        // The next refill sorts or filters it like any other row.
        ChooseLevel(w, 1);
        ChooseLevel(w, 2);
        QCOMPARE(f.Captions(), afterRefill);

        QTest::keyClick(w->lstList, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(!w->database().isModified());
        auto levels = Levels();
        levels[1].push_back(ToQuestion(typed + QStringList{""}));
        QCOMPARE(ReadFile(f.DbPath()), DatabaseImage(levels));
    }

    // --- Change question ---

    void changeRewritesTheRecordInPlace_data() {
        QTest::addColumn<int>("opener");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("sort");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("F2, store order")
            << int(EnterInList) << "" << false << QStringList{"Zebra", "Alfa", "gama"};
        QTest::newRow("menu item, sorted")
            << int(MenuItem) << "" << true << QStringList{"Alfa", "Zebra", "gama"};
        QTest::newRow("pop-up item, sorted and filtered")
            << int(PopupItem) << "b" << true << QStringList{"Zebra"};
    }
    void changeRewritesTheRecordInPlace() {
        QFETCH(int, opener);
        QFETCH(QString, filter);
        QFETCH(bool, sort);
        QFETCH(QStringList, after);
        MainWindowFixture f;
        MessageBoxScript boxes;
        WindowParts* w = f.Start(Levels());
        ChooseLevel(w, 2);
        w->txtFilter->setText(filter);
        w->chkSort->setChecked(sort);
        const int row = RowOf("beta");
        const QRect cell = w->lstList->visualRect(w->lstList->questions()->index(row, 2));
        QTest::mouseClick(w->lstList->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(w->lstList->selectedRow(), row);
        Question* const record = w->database().list(2).at(0);
        QCOMPARE(w->lstList->questions()->record(row), record);

        const QStringList changed = {"Zebra", "Konj", "a1", "b1", "c1", "d1", "", "f1"};
        const Shown s = Drive(
            [&] {
                if (opener == EnterInList)
                    PressKey(w->lstList, Qt::Key_F2);
                else if (opener == MenuItem)
                    w->spbIzmeni->trigger();
                else
                    w->ppmIzmeniP->trigger();
            },
            [&] {
                TypeBoxes(changed);
                Prihvati();
            });
        QVERIFY(s.shown);
        QCOMPARE(s.texts, QStringList({"beta", "beta odgovor", "beta n1", "beta n2", "beta n3",
                                       "beta n4", "beta n5", "beta n6"}));
        QCOMPARE(s.level, QStringLiteral("II"));
        QVERIFY(s.focusInQuestion);
        QVERIFY(boxes.asked.empty());

        // The same record, its category kept; the row in its place, not re-sorted or filtered.
        QCOMPARE(w->database().list(2).count(), 3);
        QCOMPARE(w->database().list(2).at(0), record);
        QCOMPARE(RecordTexts(record), changed + QStringList{"Sport"});
        QCOMPARE(f.Captions(), after);
        QCOMPARE(w->lstList->questions()->record(row), record);
        QCOMPARE(RowTexts(row), changed + QStringList{"Sport"});
        QCOMPARE(w->lstList->selectedRow(), row);
        QVERIFY(w->database().isModified());
        QCOMPARE(f.StatusText(0), QStringLiteral("Pitanja u vrsti: %1").arg(after.size()));
        QCOMPARE(f.StatusText(1), QStringLiteral("Ukupno pitanja: 5"));

        QTest::keyClick(w->lstList, Qt::Key_S, Qt::ControlModifier);
        auto levels = Levels();
        levels[1][0] = ToQuestion(changed + QStringList{"Sport"});
        QCOMPARE(ReadFile(f.DbPath()), DatabaseImage(levels));
    }

    // Accepting without a change still counts as a change. Texts longer than their box's limit
    // (the file allows 255 bytes in every text) are shown whole, cannot be lengthened, and come
    // back whole.
    void changeAcceptedUnchangedKeepsLongTextsAndSetsModified() {
        MainWindowFixture f;
        MessageBoxScript boxes;
        QuestionTexts q = MakeQuestion("kratko", "Istorija");
        q[0] = std::string(255, '\xE8'); // 255 times č
        q[1] = std::string(200, 'o');
        q[7] = std::string(61, '\x9A'); // 61 times š
        const std::array<LevelTexts, 4> levels = {LevelTexts{q}, {}, {}, {}};
        WindowParts* w = f.Start(levels);
        w->lstList->setSelectedRow(0);
        QVERIFY(!w->database().isModified());

        const Shown s =
            Drive([&] { PressKey(w->lstList, Qt::Key_F2); },
                  [&] {
                      // Typing at the end of a long text adds nothing.
                      for (QLineEdit* b : {Dlg()->txtPitanje, Dlg()->txtOdgovor, Dlg()->txtN6}) {
                          b->setFocus();
                          b->end(false);
                          TypeText(b, QStringLiteral("ž"));
                      }
                      Prihvati();
                  });
        QVERIFY(s.shown);
        QCOMPARE(s.texts[0], QString(255, QChar(0x010D)));
        QCOMPARE(s.texts[1].size(), 200);
        QCOMPARE(s.texts[7], QString(61, QChar(0x0161)));
        QVERIFY(boxes.asked.empty());
        QVERIFY(w->database().isModified());
        Question* const r = w->database().list(1).at(0);
        for (size_t i = 0; i < q.size(); ++i)
            QCOMPARE(r->field(int(i)), q[i]);
        QTest::keyClick(w->lstList, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(ReadFile(f.DbPath()), DatabaseImage(levels));
    }

    // --- Cancelling ---

    void cancelChangesNothing_data() {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("new, Odustani") << false << false;
        QTest::newRow("new, close box") << false << true;
        QTest::newRow("change, Odustani") << true << false;
        QTest::newRow("change, close box") << true << true;
    }
    void cancelChangesNothing() {
        QFETCH(bool, edit);
        QFETCH(bool, closeBox);
        MainWindowFixture f;
        MessageBoxScript boxes;
        WindowParts* w = f.Start(Levels());
        ChooseLevel(w, 2);
        w->lstList->setSelectedRow(1);
        const QStringList rowsBefore = f.Captions();
        const QStringList rowBefore = RowTexts(1);
        const QStringList recordBefore = RecordTexts(w->database().list(2).at(1));
        const QString status = f.StatusText(0);

        const Shown s = Drive([&] { PressKey(w->lstList, edit ? Qt::Key_F2 : Qt::Key_Return); },
                              [&] {
                                  TypeBoxes({"Novo", "odg", "1", "2", "3", "4", "5", "6"});
                                  if (closeBox)
                                      Dlg()->dialog->close();
                                  else
                                      Odustani();
                              });
        QVERIFY(s.shown);
        QCOMPARE(s.texts[0], edit ? QStringLiteral("Alfa") : QString());
        QVERIFY(!w->database().isModified());
        QCOMPARE(f.Captions(), rowsBefore);
        QCOMPARE(RowTexts(1), rowBefore);
        QCOMPARE(RecordTexts(w->database().list(2).at(1)), recordBefore);
        QCOMPARE(w->database().list(2).count(), 3);
        QCOMPARE(f.StatusText(0), status);
        QVERIFY(boxes.asked.empty());
    }

    // --- What does not open the dialog ---

    // The edit item can stay enabled after a refill dropped the selected row: the command itself
    // must find no row and do nothing.
    void changeWithoutASelectedRowDoesNothing_data() {
        QTest::addColumn<bool>("selectThenRefill");
        QTest::addColumn<int>("opener");
        QTest::newRow("nothing selected, F2") << false << int(EnterInList);
        QTest::newRow("nothing selected, pop-up item") << false << int(PopupItem);
        QTest::newRow("selection lost in a refill, F2") << true << int(EnterInList);
        QTest::newRow("selection lost in a refill, menu item") << true << int(MenuItem);
    }
    void changeWithoutASelectedRowDoesNothing() {
        QFETCH(bool, selectThenRefill);
        QFETCH(int, opener);
        MainWindowFixture f;
        WindowParts* w = f.Start(Levels());
        ChooseLevel(w, 2);
        if (selectThenRefill) {
            w->lstList->setSelectedRow(0);
            w->txtFilter->setText("g");
        }
        QCOMPARE(w->lstList->selectedRow(), -1);
        const Shown s = Drive([&] {
            if (opener == EnterInList)
                PressKey(w->lstList, Qt::Key_F2);
            else if (opener == MenuItem)
                w->spbIzmeni->trigger();
            else
                w->ppmIzmeniP->trigger();
        });
        QVERIFY(!s.shown);
        QVERIFY(!w->database().isModified());
    }

    // When the file could not be opened at start-up no level is shown, so there is nowhere to put
    // a new question: the command does nothing.
    void newQuestionWithNoLevelShownDoesNothing() {
        MainWindowFixture f;
        WriteFile(f.DbPath(), DatabaseImage(Levels()));
        Database holder;
        DatabaseFile holderFile(holder); // another copy of the program holds the file
        holderFile.open(f.DbPath());
        MessageBoxScript boxes;
        WindowParts* w = f.Start();
        QCOMPARE(boxes.asked.size(), size_t(1)); // the open error
        QVERIFY(w->Current() == nullptr);
        for (const auto& command : std::initializer_list<std::function<void()>>{
                 [&] { PressKey(w->lstList, Qt::Key_Return); },
                 [&] { w->spbNovoPitanje->trigger(); }}) {
            const Shown s = Drive(command);
            QVERIFY(!s.shown);
        }
        QCOMPARE(boxes.asked.size(), size_t(1));
        QVERIFY(!w->database().isModified());
        QCOMPARE(w->lstList->questions()->count(), 0);
    }

    // Enter in the category picker belongs to the picker; from the filter box it opens the
    // dialog.
    void enterInTheCategoryPickerDoesNotOpenTheDialog() {
        MainWindowFixture f;
        WindowParts* w = f.Start(Levels());
        ChooseLevel(w, 2);
        // A press on the category cell of a row places the picker there, with the focus.
        QApplication::setActiveWindow(w->window);
        QCoreApplication::processEvents();
        const int y = w->lstList->visualRect(w->lstList->questions()->index(1, 8)).center().y();
        QTest::mousePress(w->lstList->viewport(), Qt::LeftButton, {}, QPoint(700, y));
        QVERIFY2(w->cm->isVisible(),
                 qPrintable(QStringLiteral("row %1, list width %2, picker at %3,%4")
                                .arg(w->lstList->selectedRow())
                                .arg(w->lstList->width())
                                .arg(w->cm->x())
                                .arg(w->cm->y())));
        w->cm->hidePopup();
        QApplication::setActiveWindow(w->window);
        w->cm->setFocus();
        QVERIFY(w->cm->hasFocus());

        const Shown s = Drive([&] { QTest::keyClick(w->cm, Qt::Key_Return); });
        QVERIFY(!s.shown);
        QCOMPARE(w->database().list(2).count(), 3);

        const Shown t = Drive([&] { PressKey(w->txtFilter, Qt::Key_Return); }, [] { Odustani(); });
        QVERIFY(t.shown);
    }

    // --- Warnings before a question is stored ---

    // A question already written, or answers that repeat, are asked about once the texts pass
    // the checks: a No (the default) keeps the dialog open with the focus in the box concerned
    // and stores nothing; Yes to every warning stores the question as typed.
    void warningsBeforeStoring_data() {
        QTest::addColumn<bool>("edit"); // change level II's "beta"; else a new one in level III
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QStringList>("warnings"); // without the closing question
        QTest::addColumn<int>("focus");            // the box with the focus after a No

        const QStringList beta = {"beta",    "beta odgovor", "beta n1", "beta n2",
                                  "beta n3", "beta n4",      "beta n5", "beta n6"};
        QTest::newRow("clean new question")
            << false << QStringList{"Nesto novo?", "da", "a", "b", "c", "", "", ""} << QStringList{}
            << -1;
        QTest::newRow("the same question in another level, case and blanks aside")
            << false << QStringList{"  ALFA ", "da", "a", "b", "c", "", "", ""}
            << QStringList{"Isto pitanje vec postoji u nivou II."} << 0;
        QTest::newRow("the same question in level I")
            << false << QStringList{"prvo", "da", "a", "b", "c", "", "", ""}
            << QStringList{"Isto pitanje vec postoji u nivou I."} << 0;
        QTest::newRow("the same question in its own level")
            << false << QStringList{"Trece", "da", "a", "b", "c", "", "", ""}
            << QStringList{"Isto pitanje vec postoji u nivou III."} << 0;
        QTest::newRow("the answer among the wrong ones")
            << false << QStringList{"Glavni grad?", "Beograd", "Nis", QStringLiteral("beograd"),
                                    "Sabac",        "",        "",    ""}
            << QStringList{"Odgovor vec postoji i kao Netacan 2."} << 3;
        QTest::newRow("a wrong answer twice, Windows-1250 letters folded")
            << false << QStringList{"Grad?", "Beograd", QStringLiteral("Niš"), "Novi Sad", "Sabac",
                                    "",      "",        QStringLiteral("NIŠ")}
            << QStringList{"Netacan 1 vec postoji i kao Netacan 6."} << 7;
        QTest::newRow("all three, the question first")
            << false << QStringList{"Alfa", "x", "y", "X", "Y ", "", "", ""}
            << QStringList{"Isto pitanje vec postoji u nivou II.",
                           "Odgovor vec postoji i kao Netacan 2.",
                           "Netacan 1 vec postoji i kao Netacan 3."}
            << 0;
        QStringList kept = beta;
        kept[1] = "novi odgovor";
        QTest::newRow("a change that keeps its own text") << true << kept << QStringList{} << -1;
        kept[0] = " BETA";
        QTest::newRow("a change that keeps its own text in capitals")
            << true << kept << QStringList{} << -1;
        kept[0] = "gama";
        QTest::newRow("a change to another question's text")
            << true << kept << QStringList{"Isto pitanje vec postoji u nivou II."} << 0;
    }
    void warningsBeforeStoring() {
        QFETCH(bool, edit);
        QFETCH(QStringList, typed);
        QFETCH(QStringList, warnings);
        QFETCH(int, focus);
        const QString closing = QStringLiteral(" Da li ipak zelite da ga sacuvate?");
        MainWindowFixture f;
        MessageBoxScript boxes;
        WindowParts* w = f.Start(Levels());
        ChooseLevel(w, edit ? 2 : 3);
        if (edit)
            w->lstList->setSelectedRow(0);
        const QStringList before = RecordTexts(w->database().list(2).at(0));

        bool openAfterNo = false;
        QWidget* focusAfterNo = nullptr;
        size_t askedAfterNo = 0;
        const Shown s =
            Drive([&] { PressKey(w->lstList, edit ? Qt::Key_F2 : Qt::Key_Return); },
                  [&] {
                      TypeBoxes(typed);
                      Prihvati(); // no answer queued: the box is closed, which answers No
                      openAfterNo = Dlg()->dialog->isVisible();
                      focusAfterNo = Dlg()->dialog->focusWidget();
                      askedAfterNo = boxes.asked.size();
                      if (!openAfterNo)
                          return;
                      QCOMPARE(w->database().list(3).count(), 1);
                      QCOMPARE(RecordTexts(w->database().list(2).at(0)), before);
                      for (qsizetype i = 0; i < warnings.size(); ++i)
                          boxes.Answer(Answer::Yes);
                      Prihvati();
                  });
        QVERIFY(s.shown);
        QCOMPARE(openAfterNo, !warnings.isEmpty());
        if (warnings.isEmpty()) {
            QVERIFY(boxes.asked.empty());
        } else {
            // The first warning alone, then every one of them again.
            QCOMPARE(askedAfterNo, size_t(1));
            QCOMPARE(focusAfterNo, Boxes()[size_t(focus)]);
            QCOMPARE(boxes.asked.size(), size_t(1 + warnings.size()));
            QStringList asked;
            for (size_t i = 1; i < boxes.asked.size(); ++i) {
                QCOMPARE(boxes.asked[i].caption, std::string("Potvrda"));
                QCOMPARE(boxes.asked[i].kind, BoxKind::QuestionDefaultNo);
                asked << QString::fromStdString(boxes.asked[i].text);
            }
            QCOMPARE(QString::fromStdString(boxes.asked[0].text), asked[0]);
            QStringList expected;
            for (const QString& warning : warnings)
                expected << warning + closing;
            QCOMPARE(asked, expected);
        }
        QVERIFY(!Dlg()->dialog->isVisible());
        if (edit) {
            QCOMPARE(RecordTexts(w->database().list(2).at(0)), typed + QStringList{"Sport"});
        } else {
            QCOMPARE(w->database().list(3).count(), 2);
            QCOMPARE(RecordTexts(w->database().list(3).at(1)), typed + QStringList{""});
        }
    }

    // The fourth warning, after the other three: a question nearly the same as one already
    // written, named with its level and text; No (the default) keeps the dialog open at the
    // question's box and stores nothing, Yes stores it.
    void similarQuestionWarning() {
        MainWindowFixture f;
        MessageBoxScript boxes;
        auto levels = Levels();
        levels[1].push_back(MakeQuestion("Koja reka protice kroz Beograd?"));
        WindowParts* w = f.Start(levels);
        ChooseLevel(w, 3);
        const QStringList typed = {
            "Kroz Beograd protice koja reka?", "Sava", "Dunav", "Sava", "Tisa", "", "", ""};
        bool openAfterNo = false;
        QWidget* focusAfterNo = nullptr;
        const Shown s = Drive([&] { PressKey(w->lstList, Qt::Key_Return); },
                              [&] {
                                  TypeBoxes(typed);
                                  boxes.Answer(Answer::Yes); // the answer among the wrong ones
                                  Prihvati(); // the similar question: closed, which answers No
                                  openAfterNo = Dlg()->dialog->isVisible();
                                  focusAfterNo = Dlg()->dialog->focusWidget();
                                  if (!openAfterNo)
                                      return;
                                  QCOMPARE(w->database().list(3).count(), 1);
                                  boxes.Answer(Answer::Yes).Answer(Answer::Yes);
                                  Prihvati();
                              });
        QVERIFY(s.shown);
        QVERIFY(openAfterNo);
        QCOMPARE(focusAfterNo, Boxes()[0]);
        QCOMPARE(boxes.asked.size(), size_t(4));
        const std::string similar = QStringLiteral("Slicno pitanje vec postoji u nivou II: "
                                                   "\u00abKoja reka protice kroz Beograd?\u00bb. "
                                                   "Da li ipak zelite da ga sacuvate?")
                                        .toStdString();
        QCOMPARE(boxes.asked[0].text,
                 std::string("Odgovor vec postoji i kao Netacan 2. Da li ipak zelite da ga "
                             "sacuvate?"));
        QCOMPARE(boxes.asked[1].text, similar);
        QCOMPARE(boxes.asked[1].kind, BoxKind::QuestionDefaultNo);
        QCOMPARE(boxes.asked[1].caption, std::string("Potvrda"));
        QCOMPARE(boxes.asked[3].text, similar);
        QCOMPARE(w->database().list(3).count(), 2);
        QCOMPARE(RecordTexts(w->database().list(3).at(1)), typed + QStringList{""});
    }

    // --- Texts the store cannot hold ---

    // A full level (the file counts a level in 16 bits) takes no new question: the last free
    // place is taken, then the command refuses before the dialog opens and changes nothing.
    void fullLevelRefusesANewQuestion() {
        MainWindowFixture f;
        MessageBoxScript boxes;
        WindowParts* w = f.Start(Levels());
        QuestionList& two = w->database().list(2);
        while (two.count() < MaxQuestionsPerLevel - 1)
            two.add({{}, {}, {}, {}, {}, {}, {}, {}, {}});
        ChooseLevel(w, 2);
        QCOMPARE(w->lstList->questions()->count(), MaxQuestionsPerLevel - 1);

        const QStringList typed = {"Poslednje", "da", "a", "b", "c", "", "", ""};
        const Shown s = Drive([&] { w->spbNovoPitanje->trigger(); },
                              [&] {
                                  TypeBoxes(typed);
                                  Prihvati();
                              });
        QVERIFY(s.shown);
        QCOMPARE(two.count(), MaxQuestionsPerLevel);
        QCOMPARE(RecordTexts(two.at(MaxQuestionsPerLevel - 1)), typed + QStringList{""});
        QTest::keyClick(w->lstList, Qt::Key_S, Qt::ControlModifier);
        const std::string saved = ReadFile(f.DbPath());
        auto levels = Levels();
        levels[1].resize(size_t(MaxQuestionsPerLevel) - 1);
        levels[1].push_back(ToQuestion(typed + QStringList{""}));
        QCOMPARE(saved, DatabaseImage(levels));
        QVERIFY(boxes.asked.empty());

        const Shown refused = Drive([&] { PressKey(w->lstList, Qt::Key_Return); });
        QVERIFY(!refused.shown);
        QCOMPARE(boxes.asked.size(), size_t(1));
        QCOMPARE(boxes.asked[0].text,
                 std::string("Vrsta pitanja \"II\" vec ima 65535 pitanja, koliko baza najvise "
                             "prima. Novo pitanje se ne moze dodati."));
        QCOMPARE(boxes.asked[0].caption, std::string("Greska"));
        QCOMPARE(boxes.asked[0].kind, BoxKind::Warning);
        QCOMPARE(two.count(), MaxQuestionsPerLevel);
        QCOMPARE(w->lstList->questions()->count(), MaxQuestionsPerLevel);
        QCOMPARE(f.StatusText(0), QStringLiteral("Pitanja u vrsti: 65535"));
        QVERIFY(!w->database().isModified());
        QTest::keyClick(w->lstList, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(ReadFile(f.DbPath()), saved);

        // Another level still takes one (another question: the same one would be warned of).
        ChooseLevel(w, 3);
        const Shown other = Drive([&] { PressKey(w->lstList, Qt::Key_Return); },
                                  [&] {
                                      TypeBoxes({"Jos jedno", "da", "a", "b", "c", "", "", ""});
                                      Prihvati();
                                  });
        QVERIFY(other.shown);
        QCOMPARE(w->database().list(3).count(), 2);
        QCOMPARE(boxes.asked.size(), size_t(1));
    }

    // The boxes refuse a character without a Windows-1250 byte, so it never reaches a record.
    void characterOutsideTheCodePageNeverReachesARecord() {
        MainWindowFixture f;
        MessageBoxScript boxes;
        WindowParts* w = f.Start(Levels());
        ChooseLevel(w, 3);
        const Shown s = Drive([&] { PressKey(w->lstList, Qt::Key_Return); },
                              [&] {
                                  TypeBoxes({QStringLiteral("Grad жи?"), QStringLiteral("Niš"), "a",
                                             "b", "c", QStringLiteral("ђ"), "", "€"});
                                  Prihvati();
                              });
        QVERIFY(s.shown);
        QVERIFY(boxes.asked.empty());
        Question* const r = w->database().list(3).at(1);
        QCOMPARE(RecordTexts(r), QStringList({"Grad ?", QStringLiteral("Niš"), "a", "b", "c", "",
                                              "", QStringLiteral("€"), ""}));
        QCOMPARE(r->Netacno6, std::string("\x80"));
    }

    // Should such a character get past a box all the same, the command stores nothing rather
    // than something altered, and says so.
    void textThatSlipsPastTheBoxesIsNotStored_data() {
        QTest::addColumn<bool>("edit");
        QTest::newRow("new question") << false;
        QTest::newRow("change") << true;
    }
    void textThatSlipsPastTheBoxesIsNotStored() {
        QFETCH(bool, edit);
        MainWindowFixture f;
        MessageBoxScript boxes;
        WindowParts* w = f.Start(Levels());
        ChooseLevel(w, 2);
        w->lstList->setSelectedRow(0);
        const QStringList before = RecordTexts(w->database().list(2).at(0));
        const Shown s = Drive([&] { PressKey(w->lstList, edit ? Qt::Key_F2 : Qt::Key_Return); },
                              [&] {
                                  TypeBoxes({"Pitanje", "odg", "a", "b", "c", "", "", ""});
                                  Dlg()->txtN2->setText(QStringLiteral("Жар"));
                                  Prihvati();
                              });
        QVERIFY(s.shown);
        QCOMPARE(boxes.asked.size(), size_t(1));
        QCOMPARE(boxes.asked[0].caption, std::string("Greska"));
        QCOMPARE(w->database().list(2).count(), 3);
        QCOMPARE(RecordTexts(w->database().list(2).at(0)), before);
        QCOMPARE(f.Captions(), QStringList({"beta", "Alfa", "gama"}));
        QVERIFY(!w->database().isModified());
    }

    // Typed Serbian letters arrive as their Windows-1250 bytes, in the record and in the file.
    void serbianLettersArriveAsTheirBytes() {
        MainWindowFixture f;
        MessageBoxScript boxes;
        WindowParts* w = f.Start(Levels());
        ChooseLevel(w, 4);
        const QStringList typed = {QStringLiteral("Čija je šuma?"), QStringLiteral("Đurđeva"),
                                   QStringLiteral("čćšžđ"),         QStringLiteral("ĐŽŠĆČ"),
                                   QStringLiteral("žaba"),          "",
                                   QStringLiteral("ćup"),           ""};
        const Shown s = Drive([&] { PressKey(w->txtFilter, Qt::Key_Return); },
                              [&] {
                                  TypeBoxes(typed);
                                  Prihvati();
                              });
        QVERIFY(s.shown);
        QVERIFY(boxes.asked.empty());
        QCOMPARE(w->database().list(4).count(), 1);
        Question* const r = w->database().list(4).at(0);
        QCOMPARE(r->Pitanje, std::string("\xC8ija je \x9Auma?"));
        QCOMPARE(r->Odgovor, std::string("\xD0ur\xF0"
                                         "eva"));
        QCOMPARE(r->Netacno1, std::string("\xE8\xE6\x9A\x9E\xF0"));
        QCOMPARE(r->Netacno2, std::string("\xD0\x8E\x8A\xC6\xC8"));
        QCOMPARE(r->Netacno3, std::string("\x9E"
                                          "aba"));
        QCOMPARE(r->Netacno5, std::string("\xE6up"));
        QCOMPARE(RowTexts(0), typed + QStringList{""});

        QTest::keyClick(w->lstList, Qt::Key_S, Qt::ControlModifier);
        auto levels = Levels();
        levels[3].push_back({r->Pitanje, r->Odgovor, r->Netacno1, r->Netacno2, r->Netacno3, "",
                             r->Netacno5, "", ""});
        QCOMPARE(ReadFile(f.DbPath()), DatabaseImage(levels));
    }
};

QTEST_MAIN(QuestionCommandsTests)
#include "question_commands_tests.moc"
