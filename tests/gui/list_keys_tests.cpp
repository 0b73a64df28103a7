// The question list's keys as in Windows' list view: with no row selected the first arrow key
// selects the first row; Home and End select the first and the last row; type-ahead looks in the
// question column whatever cell was pressed last.
#include "support/mainwindow_fixture.h"

#include "gui/resources.h"
#include "gui/style.h"

#include <QtTest>

namespace {

std::array<LevelTexts, 4> FiveQuestions() {
    return {LevelTexts{MakeQuestion("Avion", "Zemlja"), MakeQuestion("Brod", "Sport"),
                       MakeQuestion("Cveće", "Biologija"), MakeQuestion("Drvo", "Avion"),
                       MakeQuestion("Zec", "Biologija")},
            {},
            {},
            {}};
}

// A press on a cell of a row, at the middle of a column (logical index).
void PressCell(WindowParts* w, int row, int column) {
    QuestionListView* list = w->lstList;
    const QRect r = list->visualRect(list->questions()->index(row, column));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
}

} // namespace

class ListKeysTests : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        resources::init();
        style::registerTahoma();
    }

    // The row selected by one key, from a given start: no row selected after the window opens,
    // after a refill, or a row selected by a press.
    void oneKey_data() {
        QTest::addColumn<QString>("start"); // "open", "refill" or "row N"
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("selected");
        for (const char* start : {"open", "refill"}) {
            QTest::addRow("%s, Down", start) << start << int(Qt::Key_Down) << 0;
            QTest::addRow("%s, Up", start) << start << int(Qt::Key_Up) << 0;
            QTest::addRow("%s, Home", start) << start << int(Qt::Key_Home) << 0;
            QTest::addRow("%s, End", start) << start << int(Qt::Key_End) << 4;
        }
        QTest::newRow("row 2, Down") << "row 2" << int(Qt::Key_Down) << 3;
        QTest::newRow("row 2, Up") << "row 2" << int(Qt::Key_Up) << 1;
        QTest::newRow("row 2, Home") << "row 2" << int(Qt::Key_Home) << 0;
        QTest::newRow("row 2, End") << "row 2" << int(Qt::Key_End) << 4;
        QTest::newRow("row 4, Down stays") << "row 4" << int(Qt::Key_Down) << 4;
    }
    void oneKey() {
        QFETCH(QString, start);
        QFETCH(int, key);
        QFETCH(int, selected);
        MainWindowFixture f;
        WindowParts* w = f.Start(FiveQuestions());
        QVERIFY(w->lstList->hasFocus());
        if (start == "refill") {
            PressCell(w, 3, 0);
            QCOMPARE(w->lstList->selectedRow(), 3);
            w->chkSort->click(); // same order: the captions are sorted already
            QCOMPARE(w->lstList->selectedRow(), -1);
            w->lstList->setFocus();
        } else if (start.startsWith("row ")) {
            PressCell(w, start.mid(4).toInt(), 0);
        }
        QTest::keyClick(w->lstList, Qt::Key(key));
        QCOMPARE(w->lstList->selectedRow(), selected);
        QVERIFY(w->spbIzmeni->isEnabled());
    }

    // Type-ahead finds a question by its first letters, also after a press on another column
    // (the category of row 3 begins with the letter typed).
    void typeAheadSearchesQuestions_data() {
        QTest::addColumn<int>("pressedColumn");
        QTest::newRow("after a press on the question") << 0;
        QTest::newRow("after a press on the category") << 8;
        QTest::newRow("after a press on the answer") << 1;
    }
    void typeAheadSearchesQuestions() {
        QFETCH(int, pressedColumn);
        MainWindowFixture f;
        WindowParts* w = f.Start(FiveQuestions());
        PressCell(w, 1, pressedColumn);
        w->cm->hidePopup();
        w->cm->hide();
        w->lstList->setFocus();
        QCOMPARE(w->lstList->selectedRow(), 1);
        QTest::keyClicks(w->lstList, QStringLiteral("z"));
        QCOMPARE(w->lstList->selectedRow(), 4);
        QTest::qWait(QApplication::keyboardInputInterval() + 50);
        QTest::keyClicks(w->lstList, QStringLiteral("a"));
        QCOMPARE(w->lstList->selectedRow(), 0);
    }

    // The grid lines fill the view: column lines below the last row, row lines below it and to
    // the right of the last column.
    void gridFillsTheView() {
        MainWindowFixture f;
        WindowParts* w = f.Start(FiveQuestions());
        QuestionListView* list = w->lstList;
        const QImage shown = list->viewport()->grab().toImage();
        const int below = list->rowViewportPosition(4) + list->rowHeight(4);
        QVERIFY(below + 40 < shown.height());
        const QColor background = shown.pixelColor(100, below + 8);
        const int columnEnd = list->columnWidth(0) - 1;
        QVERIFY(shown.pixelColor(columnEnd, below + 8) != background); // a column line
        QVERIFY(shown.pixelColor(100, below + 16) != background);      // the next row line
        const int allColumns = list->visualColumnsWidth(9);
        QVERIFY(allColumns + 20 < shown.width());
        QVERIFY(shown.pixelColor(allColumns + 10, below - 1) != background); // right of them
        QVERIFY(shown.pixelColor(allColumns + 10, below - 8) == background);
    }

    // A list longer than the view, scrolled into its middle: right of the last column every row
    // in sight still has its line, however far below the view the last row lies.
    void gridRightOfTheColumnsInALongList() {
        LevelTexts many;
        for (int i = 0; i < 3000; ++i)
            many.push_back(MakeQuestion("Pitanje " + std::to_string(i)));
        MainWindowFixture f;
        WindowParts* w = f.Start({many, {}, {}, {}});
        QuestionListView* list = w->lstList;
        list->scrollTo(list->model()->index(1500, 0), QAbstractItemView::PositionAtCenter);
        const QImage shown = list->viewport()->grab().toImage();
        const int x = list->visualColumnsWidth(9) + 10;
        QVERIFY(x < shown.width());
        const QColor background = shown.pixelColor(x, list->rowViewportPosition(1500) + 8);
        int lines = 0;
        for (int row = list->rowAt(0); row >= 0 && list->rowViewportPosition(row) < shown.height();
             ++row) {
            const int bottom = list->rowViewportPosition(row) + list->rowHeight(row) - 1;
            if (bottom < 0 || bottom >= shown.height())
                continue;
            QVERIFY2(shown.pixelColor(x, bottom) != background, qPrintable(QString::number(row)));
            ++lines;
        }
        QVERIFY(lines > 5);
    }
};

QTEST_MAIN(ListKeysTests)
#include "list_keys_tests.moc"
