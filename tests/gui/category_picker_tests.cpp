// The category picker, through the real main window: where a press places it, what it shows,
// how a pick or a keystroke commits, what it refuses, and every event that hides it.
#include "support/mainwindow_fixture.h"
#include "support/messagebox_script.h"
#include "support/typing.h"

#include "gui/resources.h"
#include "gui/style.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>

namespace {

const QStringList kNames = {"",
                            "Film",
                            "Muzika",
                            "Istorija",
                            "Geografija",
                            "Biologija",
                            "Književnost",
                            "Sport",
                            "Kultura (O. Obrazovanje)",
                            "Ostalo"};

// Three questions of level I with the given category on the middle one.
std::array<LevelTexts, 4> Levels(const std::string& category = "Film") {
    return {LevelTexts{MakeQuestion("Prvo", "Ostalo"), MakeQuestion("Drugo", category),
                       MakeQuestion("Trece")},
            {},
            {},
            {}};
}

Question* Record(WindowParts* w, int i) {
    return w->database().list(1).at(i);
}

QString Category(WindowParts* w, int i) {
    return fromCp1250(std::string(Record(w, i)->Kategorija));
}

QString Cell(WindowParts* w, int row) {
    const QuestionListModel* m = w->lstList->questions();
    return m->data(m->index(row, 8), Qt::DisplayRole).toString();
}

bool ListOpen(WindowParts* w) {
    return w->cm->view()->isVisible();
}

// A press of the mouse at x in the list view's coordinates, on a row, as the user makes it: a
// press outside an open pop-up closes that first; when the press opens the picker's list, the
// release goes to that list (a pop-up takes the mouse).
void PressAt(WindowParts* w, int row, int x, Qt::MouseButton button = Qt::LeftButton) {
    if (ListOpen(w))
        w->cm->hidePopup();
    QuestionListView* list = w->lstList;
    const QRect r = list->visualRect(list->questions()->index(row, 0));
    const QPoint inViewport(x - list->viewport()->x(), r.center().y());
    QTest::mousePress(list->viewport(), button, {}, inViewport);
    if (QWidget* popup = QApplication::activePopupWidget()) {
        const QPoint global = list->viewport()->mapToGlobal(inViewport);
        QTest::mouseRelease(popup, button, {}, popup->mapFromGlobal(global));
    } else {
        QTest::mouseRelease(list->viewport(), button, {}, inViewport);
    }
}

// The top edge of a row in the list view's coordinates (below the header line).
int RowTop(WindowParts* w, int row) {
    QuestionListView* list = w->lstList;
    const QRect r = list->visualRect(list->questions()->index(row, 0));
    return list->viewport()->mapTo(list, r.topLeft()).y();
}

// Opens the picker over row 1 and closes its list without a choice; the picker stays, with the
// keyboard focus in its text field.
void OpenPickerOnRowOne(WindowParts* w) {
    PressAt(w, 1, 700);
    QVERIFY(w->cm->isVisible() && ListOpen(w));
    QTest::keyClick(w->cm->view(), Qt::Key_Escape);
    QVERIFY(!ListOpen(w));
    QVERIFY(w->cm->isVisible());
    QVERIFY(w->cm->hasFocus());
}

void PickItem(WindowParts* w, int item) {
    QAbstractItemView* v = w->cm->view();
    QVERIFY(v->isVisible());
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {},
                      v->visualRect(v->model()->index(item, 0)).center());
}

void Paste(QLineEdit* box, const QString& clip) {
    QGuiApplication::clipboard()->setText(clip);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
}

} // namespace

class CategoryPickerTests : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        resources::init();
        style::registerTahoma();
    }

    // Where a press opens the picker: strictly inside the last column's span, which starts where
    // the first eight columns end as they are now sized and ordered, and is pulled back inside a
    // narrow list. The horizontal scroll position does not count.
    void placement_data() {
        QTest::addColumn<int>("listWidth"); // 0: as the window starts
        QTest::addColumn<int>("change");    // 0 none, 1 "Pitanje" dragged to the end, 2 widened
        QTest::addColumn<int>("scroll");
        QTest::addColumn<int>("x");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("width");
        QTest::newRow("start, X = L") << 0 << 0 << 0 << 670 << false << 0 << 0;
        QTest::newRow("start, X = L + 1") << 0 << 0 << 0 << 671 << true << 670 << 80;
        QTest::newRow("start, X = L + W9 - 1") << 0 << 0 << 0 << 749 << true << 670 << 80;
        QTest::newRow("start, X = L + W9") << 0 << 0 << 0 << 750 << false << 0 << 0;
        QTest::newRow("start, another column") << 0 << 0 << 0 << 300 << false << 0 << 0;
        QTest::newRow("600 wide, X = L") << 600 << 0 << 0 << 520 << false << 0 << 0;
        QTest::newRow("600 wide, X = L + 1") << 600 << 0 << 0 << 521 << true << 520 << 80;
        QTest::newRow("600 wide, X = L + W9 - 1") << 600 << 0 << 0 << 599 << true << 520 << 80;
        QTest::newRow("600 wide, X = L + W9") << 600 << 0 << 0 << 600 << false << 0 << 0;
        QTest::newRow("600 wide, scrolled") << 600 << 0 << 100 << 521 << true << 520 << 80;
        QTest::newRow("600 wide, scrolled, X = L") << 600 << 0 << 100 << 520 << false << 0 << 0;
        // Scrolled by 50, the category cell shows at 620..700 but the picker keeps to 670.
        QTest::newRow("700 wide, scrolled, X = L - 10") << 700 << 0 << 50 << 660 << false << 0 << 0;
        QTest::newRow("700 wide, scrolled, X = L + 1")
            << 700 << 0 << 50 << 671 << true << 670 << 80;
        QTest::newRow("dragged, X = L") << 0 << 1 << 0 << 580 << false << 0 << 0;
        QTest::newRow("dragged, X = L + 1") << 0 << 1 << 0 << 581 << true << 580 << 170;
        QTest::newRow("dragged, X = L + W9 - 1") << 0 << 1 << 0 << 749 << true << 580 << 170;
        QTest::newRow("dragged, X = L + W9") << 0 << 1 << 0 << 750 << false << 0 << 0;
        QTest::newRow("widened, X = L") << 0 << 2 << 0 << 700 << false << 0 << 0;
        QTest::newRow("widened, X = L + 1") << 0 << 2 << 0 << 701 << true << 700 << 80;
        QTest::newRow("widened, X = L + W9 - 1") << 0 << 2 << 0 << 779 << true << 700 << 80;
        QTest::newRow("widened, X = L + W9") << 0 << 2 << 0 << 780 << false << 0 << 0;
    }
    void placement() {
        QFETCH(int, listWidth);
        QFETCH(int, change);
        QFETCH(int, scroll);
        QFETCH(int, x);
        QFETCH(bool, shown);
        QFETCH(int, left);
        QFETCH(int, width);
        MainWindowFixture f;
        MessageBoxScript boxes;
        WindowParts* w = f.Start(Levels());
        QuestionListView* list = w->lstList;
        QCOMPARE(list->y(), 41);
        // The list fills the client area, whose width is 825 less the frame drawn.
        QCOMPARE(list->width(), w->window->width());
        if (listWidth) {
            w->window->resize(listWidth, w->window->height());
            QCOMPARE(list->width(), listWidth);
        }
        if (change == 1)
            list->horizontalHeader()->moveSection(0, 8);
        if (change == 2)
            list->horizontalHeader()->resizeSection(0, 200);
        if (scroll) {
            list->horizontalScrollBar()->setValue(scroll);
            QCOMPARE(list->horizontalScrollBar()->value(), scroll);
        }
        // The row is selected first, so that a press beside the cell finds a selected row.
        const QRect cell = list->visualRect(list->questions()->index(1, 1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        PressAt(w, 1, x);
        // (A press beyond the last column selects no row.)
        if (x < list->visualColumnsWidth(9))
            QCOMPARE(list->selectedRow(), 1);
        QCOMPARE(w->cm->isVisible(), shown);
        QVERIFY(!w->database().isModified());
        QCOMPARE(Category(w, 1), QStringLiteral("Film"));
        QVERIFY(boxes.asked.empty());
        if (!shown) {
            // The same with the row still selected: the bounds are strict.
            list->setSelectedRow(1);
            w->cm->placeAt(x);
            QVERIFY(!w->cm->isVisible());
            return;
        }
        QCOMPARE(w->cm->x(), left);
        QCOMPARE(w->cm->y(), RowTop(w, 1) + 41);
        QCOMPARE(w->cm->width(), width);
        QCOMPARE(w->cm->currentText(), QStringLiteral("Film"));
        QVERIFY(ListOpen(w));
        // Above the list view, not under it.
        QWidget* top = w->Panel1->childAt(w->cm->geometry().topLeft() + QPoint(4, 4));
        QVERIFY(top == w->cm || w->cm->isAncestorOf(top));
    }

    // The picker lies over the row pressed, follows a press on another row (with any button) and
    // the vertical scrolling, and shows each row's own category.
    void followsTheRowPressed() {
        MainWindowFixture f;
        LevelTexts level;
        for (int i = 0; i < 40; ++i)
            level.push_back(MakeQuestion("Pitanje " + std::to_string(i), i == 5 ? "Sport" : ""));
        WindowParts* w = f.Start({level, {}, {}, {}});
        PressAt(w, 1, 700);
        QCOMPARE(w->cm->y(), RowTop(w, 1) + 41);
        QCOMPARE(w->cm->currentText(), QString());
        PressAt(w, 5, 700, Qt::RightButton);
        QCOMPARE(w->lstList->selectedRow(), 5);
        QVERIFY(w->cm->isVisible() && ListOpen(w));
        QCOMPARE(w->cm->y(), RowTop(w, 5) + 41);
        QCOMPARE(w->cm->currentText(), QStringLiteral("Sport"));
        w->lstList->scrollToBottom();
        PressAt(w, 39, 700);
        QVERIFY(w->cm->isVisible());
        QVERIFY(RowTop(w, 39) > RowTop(w, 5));
        QCOMPARE(w->cm->y(), RowTop(w, 39) + 41);
        QCOMPARE(w->cm->x(), 670);
        // Placed again while it is shown (the selection moved without a press): placing sets
        // its item and text, which is no change of either row's category.
        w->cm->hidePopup();
        w->lstList->setSelectedRow(5);
        w->cm->placeAt(700);
        QVERIFY(w->cm->isVisible());
        QCOMPARE(w->cm->y(), RowTop(w, 5) + 41);
        QCOMPARE(w->cm->currentText(), QStringLiteral("Sport"));
        QCOMPARE(Category(w, 39), QString());
        QVERIFY(!w->database().isModified());
    }

    // The ten names in order; the row's category in the text field as it is, also one that is
    // not among them.
    void showsTheRowsCategory_data() {
        QTest::addColumn<QString>("category");
        QTest::newRow("a name") << "Film";
        QTest::newRow("empty") << "";
        QTest::newRow("a name with č, ž") << "Književnost";
        QTest::newRow("not among the names") << "Astronomija";
        QTest::newRow("a name in other case") << "sport";
    }
    void showsTheRowsCategory() {
        QFETCH(QString, category);
        MainWindowFixture f;
        WindowParts* w = f.Start(Levels(*toCp1250(category)));
        PressAt(w, 1, 700);
        QVERIFY(w->cm->isVisible() && ListOpen(w));
        QCOMPARE(w->cm->currentText(), category);
        QCOMPARE(w->cm->lineEdit()->text(), category);
        QStringList items;
        for (int i = 0; i < w->cm->count(); ++i)
            items << w->cm->itemText(i);
        QCOMPARE(items, kNames);
        QVERIFY(w->cm->maxVisibleItems() >= 10);
        QVERIFY(!w->database().isModified());
    }

    // Picking a name commits it at once into the question and its row, marks the database
    // modified and hides the picker; saving writes it.
    void pickingCommits_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("item");
        QTest::newRow("Sport over Film") << "Film" << 7;
        QTest::newRow("the empty item clears") << "Film" << 0;
        QTest::newRow("a name over one not among them") << "Astronomija" << 1;
        QTest::newRow("a name with č, ž") << "" << 6;
        QTest::newRow("the last name") << "Sport" << 9;
    }
    void pickingCommits() {
        QFETCH(QString, before);
        QFETCH(int, item);
        MainWindowFixture f;
        WindowParts* w = f.Start(Levels(*toCp1250(before)));
        const QString status = f.StatusText(0) + f.StatusText(1);
        PressAt(w, 1, 700);
        QCOMPARE(w->cm->currentText(), before);
        PickItem(w, item);
        const QString after = kNames[item];
        QCOMPARE(Category(w, 1), after);
        QCOMPARE(Cell(w, 1), after);
        QVERIFY(w->database().isModified());
        QVERIFY(!w->cm->isVisible());
        QCOMPARE(f.StatusText(0) + f.StatusText(1), status);
        QCOMPARE(f.Captions(), QStringList({"Prvo", "Drugo", "Trece"}));
        QCOMPARE(Category(w, 0), QStringLiteral("Ostalo"));

        QTest::keyClick(w->lstList, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(ReadFile(f.DbPath()), DatabaseImage(Levels(*toCp1250(after))));
    }

    // The first keystroke in the text field commits the text it leaves there; a character that
    // Windows-1250 cannot hold is refused and changes nothing.
    void typingCommits_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("committed");
        QTest::addColumn<QString>("after");
        QTest::newRow("a letter into an empty category") << ""
                                                         << "H" << true << "H";
        QTest::newRow("a letter after a category") << "Film"
                                                   << "a" << true << "Filma";
        QTest::newRow("a Windows-1250 letter") << ""
                                               << "š" << true << "š";
        QTest::newRow("a blank") << ""
                                 << " " << true << " ";
        QTest::newRow("a Cyrillic letter") << "Film"
                                           << "ж" << false << "Film";
        QTest::newRow("a Greek letter") << ""
                                        << "λ" << false << "";
    }
    void typingCommits() {
        QFETCH(QString, before);
        QFETCH(QString, typed);
        QFETCH(bool, committed);
        QFETCH(QString, after);
        MainWindowFixture f;
        WindowParts* w = f.Start(Levels(*toCp1250(before)));
        OpenPickerOnRowOne(w);
        TypeText(w->cm->lineEdit(), typed);
        QCOMPARE(Category(w, 1), after);
        QCOMPARE(Cell(w, 1), after);
        QCOMPARE(w->database().isModified(), committed);
        QCOMPARE(w->cm->isVisible(), !committed);
        if (!committed)
            QCOMPARE(w->cm->currentText(), before);
    }

    // A paste commits at once too: a text longer than the file holds is cut to 255 bytes, and
    // one with a character outside Windows-1250 is refused whole.
    void pasting_data() {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<bool>("fieldLimited");
        QTest::addColumn<bool>("committed");
        QTest::addColumn<QString>("after");
        QString longText;
        for (int i = 0; i < 30; ++i)
            longText += QStringLiteral("čćšžđ56789");
        QTest::newRow("300 characters") << longText << true << true << longText.left(255);
        // The commit cuts on its own, whatever the text field lets through.
        QTest::newRow("300 characters, field not limited")
            << longText << false << true << longText.left(255);
        QTest::newRow("255 characters") << longText.left(255) << true << true << longText.left(255);
        QTest::newRow("with a Cyrillic letter") << "Sport и" << true << false << "Film";
        QTest::newRow("with an emoji")
            << QString::fromUtf8("Sport \U0001F600") << true << false << "Film";
    }
    void pasting() {
        QFETCH(QString, pasted);
        QFETCH(bool, fieldLimited);
        QFETCH(bool, committed);
        QFETCH(QString, after);
        MainWindowFixture f;
        WindowParts* w = f.Start(Levels());
        if (!fieldLimited)
            w->cm->lineEdit()->setMaxLength(32767);
        OpenPickerOnRowOne(w);
        w->cm->lineEdit()->selectAll();
        Paste(w->cm->lineEdit(), pasted);
        QCOMPARE(Category(w, 1), after);
        QCOMPARE(w->database().isModified(), committed);
        QCOMPARE(w->cm->isVisible(), !committed);
        if (committed) {
            QCOMPARE(Record(w, 1)->Kategorija.size(), size_t(after.size()));
            QTest::keyClick(w->lstList, Qt::Key_S, Qt::ControlModifier);
            QCOMPARE(ReadFile(f.DbPath()), DatabaseImage(Levels(*toCp1250(after))));
        }
    }

    // Every event that hides the picker hides it without changing anything; the press on the
    // sort box hides it before the list is rebuilt.
    void hiding_data() {
        QTest::addColumn<QString>("event");
        QTest::newRow("the window resized") << "resize";
        QTest::newRow("a click on the filter bar's free area") << "bar";
        QTest::newRow("a press on the sort box") << "sort";
        QTest::newRow("a press on another column") << "column";
        QTest::newRow("the focus leaves the picker") << "focus";
        QTest::newRow("its list open, the focus leaves") << "focus, list open";
    }
    void hiding() {
        QFETCH(QString, event);
        MainWindowFixture f;
        WindowParts* w = f.Start(Levels());
        if (event.endsWith("list open")) {
            PressAt(w, 1, 700);
            QVERIFY(ListOpen(w));
            w->cm->hidePopup();
        } else {
            OpenPickerOnRowOne(w);
        }
        bool shownAtRefill = false;
        int refills = 0;
        connect(w->lstList->questions(), &QAbstractItemModel::modelAboutToBeReset, w->window, [&] {
            ++refills;
            shownAtRefill = w->cm->isVisible();
        });
        if (event == "resize") {
            w->window->resize(w->window->width() - 60, w->window->height() - 30);
        } else if (event == "bar") {
            QTest::mouseClick(w->Panel3, Qt::LeftButton, {}, QPoint(600, 20));
        } else if (event == "sort") {
            QTest::mouseClick(w->chkSort, Qt::LeftButton, {}, QPoint(6, 8));
            QVERIFY(w->chkSort->isChecked());
            QCOMPARE(refills, 1);
        } else if (event == "column") {
            PressAt(w, 1, 300);
        } else {
            w->txtFilter->setFocus();
        }
        QVERIFY(!w->cm->isVisible());
        QVERIFY(!shownAtRefill);
        QCOMPARE(Category(w, 1), QStringLiteral("Film"));
        QVERIFY(!w->database().isModified());
    }

    // A change with no row selected writes nothing.
    void changeWithoutSelectedRow() {
        MainWindowFixture f;
        WindowParts* w = f.Start(Levels());
        PressAt(w, 1, 700);
        w->lstList->setSelectedRow(-1);
        PickItem(w, 7);
        QVERIFY(!w->cm->isVisible());
        for (int i = 0; i < 3; ++i)
            QVERIFY(Category(w, i) != QStringLiteral("Sport"));
        QVERIFY(!w->database().isModified());
    }

    // The window's keys still come first: Enter in the picker, its list open or not, neither
    // starts a new question nor picks anything; Delete asks about the row's question and does
    // not reach the text field.
    void windowKeysInThePicker() {
        MainWindowFixture f;
        MessageBoxScript boxes;
        WindowParts* w = f.Start(Levels());
        bool dialogShown = false;
        QTimer watch;
        connect(&watch, &QTimer::timeout, w->window, [&] {
            if (QWidget* d = QApplication::activeModalWidget()) {
                dialogShown = true;
                d->close();
            }
        });
        watch.start(0);

        PressAt(w, 1, 700);
        QTest::keyClick(w->cm->view(), Qt::Key_Return);
        QApplication::processEvents();
        QVERIFY(!dialogShown);
        QVERIFY(w->cm->isVisible());
        QCOMPARE(Category(w, 1), QStringLiteral("Film"));

        w->cm->hidePopup();
        QVERIFY(w->cm->hasFocus());
        QTest::keyClick(w->cm->lineEdit(), Qt::Key_Return);
        QApplication::processEvents();
        QVERIFY(!dialogShown);
        QCOMPARE(Category(w, 1), QStringLiteral("Film"));

        w->cm->lineEdit()->setCursorPosition(0);
        boxes.Answer(Answer::No);
        QTest::keyClick(w->cm->lineEdit(), Qt::Key_Delete);
        QCOMPARE(boxes.asked.size(), size_t(1));
        QCOMPARE(boxes.asked[0].text, std::string("Da li zelite da obrisete selektovano pitanje?"));
        QCOMPARE(w->cm->currentText(), QStringLiteral("Film"));
        QCOMPARE(f.Captions(), QStringList({"Prvo", "Drugo", "Trece"}));
        QVERIFY(!w->database().isModified());
    }

    // With its list open, an arrow key picks the next or the previous name and commits it at
    // once; a typed character goes into the text field and commits the text it leaves there. At
    // either end of the list an arrow changes nothing and the list stays open.
    void keysInTheOpenList_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("committed");
        QTest::addColumn<QString>("after");
        QTest::newRow("Down") << "Film" << int(Qt::Key_Down) << "" << true << "Muzika";
        QTest::newRow("Up") << "Film" << int(Qt::Key_Up) << "" << true << "";
        QTest::newRow("Down from a name not in the list")
            << "Astronomija" << int(Qt::Key_Down) << "" << true << "";
        QTest::newRow("Up at the top") << "" << int(Qt::Key_Up) << "" << false << "";
        QTest::newRow("Down at the bottom")
            << "Ostalo" << int(Qt::Key_Down) << "" << false << "Ostalo";
        QTest::newRow("a letter") << "Film" << int(Qt::Key_A) << "a" << true << "Filma";
        QTest::newRow("a letter of Windows-1250")
            << "" << int(Qt::Key_unknown) << "ž" << true << "ž";
        QTest::newRow("Backspace") << "Film" << int(Qt::Key_Backspace) << "" << true << "Fil";
    }
    void keysInTheOpenList() {
        QFETCH(QString, before);
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(bool, committed);
        QFETCH(QString, after);
        MainWindowFixture f;
        WindowParts* w = f.Start(Levels(*toCp1250(before)));
        PressAt(w, 1, 700);
        QVERIFY(ListOpen(w));
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(w->cm->view(), &press);
        QCOMPARE(Category(w, 1), after);
        QCOMPARE(Cell(w, 1), after);
        QCOMPARE(w->database().isModified(), committed);
        QCOMPARE(w->cm->isVisible(), !committed);
        QCOMPARE(ListOpen(w), !committed);
        if (committed) {
            QTest::keyClick(w->lstList, Qt::Key_S, Qt::ControlModifier);
            QCOMPARE(ReadFile(f.DbPath()), DatabaseImage(Levels(*toCp1250(after))));
        }
    }

    // The window takes its keys while the list of the category picker or of the level picker is
    // open, as anywhere else in it: Delete asks about the selected row, Shift+Delete about the
    // level, F2 opens the question, Ctrl+S saves.
    void windowKeysInOpenLists_data() {
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<bool>("dialog");
        QTest::addColumn<bool>("saved");
        for (const char* list : {"category", "level"}) {
            const QString l = QString::fromLatin1(list);
            QTest::addRow("%s: Delete", list)
                << l << int(Qt::Key_Delete) << int(Qt::NoModifier)
                << "Da li zelite da obrisete selektovano pitanje?" << false << false;
            QTest::addRow("%s: Shift+Delete", list)
                << l << int(Qt::Key_Delete) << int(Qt::ShiftModifier)
                << "Da li zaista zelite da obrisete sva pitanja selektovane vrste?" << false
                << false;
            QTest::addRow("%s: F2", list)
                << l << int(Qt::Key_F2) << int(Qt::NoModifier) << "" << true << false;
            QTest::addRow("%s: Ctrl+S", list)
                << l << int(Qt::Key_S) << int(Qt::ControlModifier) << "" << false << true;
        }
    }
    void windowKeysInOpenLists() {
        QFETCH(QString, list);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, asked);
        QFETCH(bool, dialog);
        QFETCH(bool, saved);
        MainWindowFixture f;
        MessageBoxScript boxes;
        WindowParts* w = f.Start(Levels());
        // Something to save: a category typed into the last row.
        w->lstList->setSelectedRow(2);
        PressAt(w, 2, 700);
        TypeText(w->cm->lineEdit(), QStringLiteral("X"));
        QVERIFY(w->database().isModified());
        bool dialogShown = false;
        QTimer watch;
        connect(&watch, &QTimer::timeout, w->window, [&] {
            if (QWidget* d = QApplication::activeModalWidget()) {
                dialogShown = true;
                d->close();
            }
        });
        watch.start(0);

        PressAt(w, 1, list == "category" ? 700 : 300);
        QAbstractItemView* view = w->cm->view();
        if (list == "level") {
            w->cmbVrsta->showPopup();
            view = w->cmbVrsta->view();
        }
        QVERIFY(view->isVisible());
        QTest::keyClick(view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_COMPARE(dialogShown, dialog);
        QCOMPARE(boxes.asked.size(), size_t(asked.isEmpty() ? 0 : 1));
        if (!asked.isEmpty())
            QCOMPARE(QString::fromStdString(boxes.asked[0].text), asked);
        QCOMPARE(!w->database().isModified(), saved);
        QCOMPARE(f.Captions(), QStringList({"Prvo", "Drugo", "Trece"}));
    }

    // Scrolling the list with the wheel carries the picker with its row, and hides it once that
    // row has left the view: it never sits over a row it does not edit.
    void followsScrolling() {
        MainWindowFixture f;
        LevelTexts level;
        for (int i = 0; i < 200; ++i)
            level.push_back(MakeQuestion("Pitanje " + std::to_string(i)));
        WindowParts* w = f.Start({level, {}, {}, {}});
        PressAt(w, 5, 700);
        w->cm->hidePopup();
        QVERIFY(w->cm->isVisible());
        QCOMPARE(w->cm->y(), RowTop(w, 5) + 41);
        QWidget* viewport = w->lstList->viewport();
        auto wheel = [&](int notches) {
            const QPoint at(100, 40);
            QWheelEvent e(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &e);
        };
        wheel(1); // three rows
        QVERIFY(w->lstList->verticalScrollBar()->value() > 0);
        QVERIFY(w->cm->isVisible());
        QCOMPARE(w->cm->y(), RowTop(w, 5) + 41);
        QCOMPARE(w->lstList->rowAt(w->cm->y() - 41 - w->lstList->viewport()->y() + 2), 5);
        wheel(3);
        QVERIFY(RowTop(w, 5) < w->lstList->viewport()->y());
        QVERIFY(!w->cm->isVisible());
        QVERIFY(!w->database().isModified());
    }

    // A press on a category cell that the list shows only in part does not scroll the list
    // sideways: the picker is placed as if the list were not scrolled, over the cell pressed.
    void pressDoesNotScrollSideways() {
        MainWindowFixture f;
        WindowParts* w = f.Start(Levels());
        w->window->resize(700 + 40, w->window->height());
        QTRY_VERIFY(w->lstList->width() < 750 && w->lstList->width() > 680);
        QCOMPARE(w->lstList->horizontalScrollBar()->value(), 0);
        // The view scrolls a clicked cell into sight a double-click interval after the release.
        QuestionListView* list = w->lstList;
        const QRect cell = list->visualRect(list->questions()->index(1, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          QPoint(675 - list->viewport()->x(), cell.center().y()));
        QTest::qWait(QApplication::doubleClickInterval() + 200);
        QCOMPARE(w->lstList->horizontalScrollBar()->value(), 0);
        PressAt(w, 1, 675);
        QVERIFY(w->cm->isVisible());
        QCOMPARE(w->cm->x(), 670);
        // Nor does a press on the first column, or a key.
        w->cm->hidePopup();
        PressAt(w, 0, 20);
        QTest::keyClick(w->lstList, Qt::Key_Down);
        QCOMPARE(w->lstList->horizontalScrollBar()->value(), 0);
    }

    // The main window's look where it follows the desktop or a Windows control: the menu bar
    // in the desktop's menu font and colours; the level picker's list below its box, its items
    // 13 pixels high as the category picker's are, a long name shown from its start; the status
    // panels flush.
    void mainWindowDetails() {
        MainWindowFixture f;
        WindowParts* w = f.Start(Levels());
        QWidget* bar = w->window->menuBar();
        QCOMPARE(bar->font().family(), QApplication::font("QMenuBar").family());
        QCOMPARE(bar->font().pointSizeF(), QApplication::font("QMenuBar").pointSizeF());
        QVERIFY(bar->font().family() != QStringLiteral("Tahoma"));
        QVERIFY(bar->palette().color(QPalette::ButtonText) != style::Navy);
        QVERIFY(bar->palette().color(QPalette::WindowText) != style::Navy);

        w->cmbVrsta->showPopup();
        QWidget* levels = w->cmbVrsta->view()->window();
        QVERIFY(levels->isVisible());
        QVERIFY(levels->geometry().top() >=
                w->cmbVrsta->mapToGlobal(QPoint(0, w->cmbVrsta->height())).y() - 1);
        for (int item = 0; item < 4; ++item)
            QCOMPARE(w->cmbVrsta->view()->visualRect(w->cmbVrsta->model()->index(item, 0)).height(),
                     13);
        w->cmbVrsta->hidePopup();

        PressAt(w, 1, 700);
        QAbstractItemView* names = w->cm->view();
        QVERIFY(names->isVisible());
        QCOMPARE(names->visualRect(names->model()->index(1, 0)).height(), 13);
        QVERIFY(names->textElideMode() != Qt::ElideMiddle);
        QVERIFY(names->textElideMode() != Qt::ElideLeft);
        w->cm->hidePopup();

        QList<QRect> panels;
        for (int i = 0; i < 3; ++i)
            panels << w->window->findChild<QLabel*>(QStringLiteral("StatusPanel%1").arg(i))
                          ->geometry();
        QCOMPARE(panels, QList<QRect>({QRect(0, 0, 200, 19), QRect(200, 0, 200, 19),
                                       QRect(400, 0, 50, 19)}));
    }
};

QTEST_MAIN(CategoryPickerTests)
#include "category_picker_tests.moc"
