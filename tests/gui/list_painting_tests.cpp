// The question list paints its cells itself, laying each text out once; what it paints must be
// exactly what the style paints for the same cells: the texts, their ellipses, the selected row,
// the focus frame.
#include "support/mainwindow_fixture.h"
#include "support/messagebox_script.h"

#include "gui/resources.h"
#include "gui/style.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QtTest>

namespace {

// Only the first of the four levels gets questions, the one the window lists after start.
std::array<LevelTexts, 4> Level(const LevelTexts& level) {
    return {level, LevelTexts{}, LevelTexts{}, LevelTexts{}};
}

// Both pictures are brought to one format without transparency, so the values that pixel() returns
// can be compared directly.
QImage Grab(QWidget* w) {
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class ListPaintingTests : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        resources::init();
        style::registerTahoma();
    }

    void cellsLookAsTheStylePaints_data() {
        QTest::addColumn<int>("selectedRow");
        QTest::addColumn<bool>("listFocused");
        QTest::addColumn<int>("firstColumnWidth");
        QTest::newRow("nothing selected") << -1 << false << 170;
        QTest::newRow("row selected, focus elsewhere") << 1 << false << 170;
        QTest::newRow("row selected and focused") << 2 << true << 170;
        // At 23 pixels the first column has no room for even its short texts, so the ellipsis is
        // compared there too.
        QTest::newRow("narrow column, everything shortened") << 0 << true << 23;
    }

    void cellsLookAsTheStylePaints() {
        QFETCH(int, selectedRow);
        QFETCH(bool, listFocused);
        QFETCH(int, firstColumnWidth);
        LevelTexts level;
        // Short texts, texts that need an ellipsis, the Windows-1250 letters, empty cells.
        level.push_back(MakeQuestion("Kratko", "Sport"));
        level.push_back(MakeQuestion(
            cp1250(
                "Koji je najveći grad u Srbiji po broju stanovnika posle Beograda i Novog Sada?"),
            cp1250("Književnost")));
        // The braces leave all texts empty, and only the first two are filled below, so the rest
        // of this row is painted as empty cells.
        QuestionTexts sparse{};
        sparse[0] = cp1250("Čiji je ovo đak, šta žena kaže?");
        sparse[1] = cp1250("Đoković");
        level.push_back(sparse);
        level.push_back(MakeQuestion("W", ""));

        MainWindowFixture f;
        MessageBoxScript boxes;
        WindowParts* w = f.Start(Level(level));
        w->window->resize(900, 300);
        QuestionListView* list = w->lstList;
        list->horizontalHeader()->resizeSection(0, firstColumnWidth);
        list->setSelectedRow(selectedRow);
        // Focus is placed in both cases, because the focused and the unfocused list may paint the
        // selected row differently. The focused case waits until the focus has really arrived, or
        // the pictures could show the wrong state.
        if (listFocused) {
            list->setFocus();
            QTRY_VERIFY(list->hasFocus());
        } else {
            w->txtFilter->setFocus();
        }

        const QImage own = Grab(list->viewport());
        QAbstractItemDelegate* painter = list->itemDelegate();
        // The view does not own its delegate. The list's own one therefore survives the swap, and
        // it must be put back before this local one is destroyed at the end of the test.
        QStyledItemDelegate style;
        list->setItemDelegate(&style);
        const QImage styled = Grab(list->viewport());
        list->setItemDelegate(painter);

        QCOMPARE(own.size(), styled.size());
        // Pixels are counted rather than checked one by one, so a failure tells how large the
        // difference is. The sizes are compared first because the loop reads both pictures at the
        // same coordinates.
        int differ = 0;
        for (int y = 0; y < own.height(); ++y)
            for (int x = 0; x < own.width(); ++x)
                differ += own.pixel(x, y) != styled.pixel(x, y);
        QCOMPARE(differ, 0);
    }

    // A refill is laid out before the frame that shows it: the rows' places and the scroll
    // range are the new ones as soon as the refill returns, so that the frame painted next is
    // the only one (a layout left to the next turn of the event loop asked for a second frame).
    void refillIsLaidOutBeforeItIsPainted() {
        LevelTexts level;
        for (int i = 0; i < 200; ++i)
            level.push_back(MakeQuestion((i % 50 ? "Pitanje " : "Koje ") + std::to_string(i)));
        MainWindowFixture f;
        MessageBoxScript boxes;
        WindowParts* w = f.Start(Level(level));
        w->window->resize(900, 300);
        QuestionListView* list = w->lstList;
        QTRY_VERIFY(list->verticalScrollBar()->maximum() > 150);
        const int shown = 200 - list->verticalScrollBar()->maximum();
        for (const char* filter : {"k", "", "ko", "x"}) {
            w->txtFilter->setText(QString::fromLatin1(filter));
            const int rows = list->questions()->count();
            QCOMPARE(list->verticalScrollBar()->maximum(), std::max(0, rows - shown));
        }
    }

    // The scroll bar on screen is the one the style paints for the list shown, after every
    // refill and scroll: whether its handle stays (a long list at the top, whatever its length),
    // moves or grows.
    void scrollBarOnScreenFollowsTheRows() {
        LevelTexts level;
        for (int i = 0; i < 1200; ++i)
            level.push_back(MakeQuestion((i % 3 == 0   ? "Ka "
                                          : i % 3 == 1 ? "Kb "
                                                       : "La ") +
                                         std::to_string(i)));
        for (int i = 0; i < 30; ++i)
            level.push_back(MakeQuestion("Malo " + std::to_string(i)));
        MainWindowFixture f;
        MessageBoxScript boxes;
        WindowParts* w = f.Start(Level(level));
        w->window->resize(900, 400);
        QuestionListView* list = w->lstList;
        QScrollBar* bar = list->verticalScrollBar();
        const auto onScreen = [&] {
            const QPoint at = bar->mapTo(w->window, QPoint(0, 0));
            return w->window->screen()
                ->grabWindow(w->window->winId(), at.x(), at.y(), bar->width(), bar->height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        };
        struct Step {
            const char* filter;
            int scrollTo; // -1: where the refill leaves it
        };
        const Step steps[] = {{"", -1}, {"k", -1},  {"ka", -1}, {"l", -1}, {"", 500},
                              {"", -1}, {"k", 790}, {"l", -1},  {"", -1},  {"ka", 390}};
        for (const Step& step : steps) {
            w->txtFilter->setText(QString::fromLatin1(step.filter));
            if (step.scrollTo >= 0)
                bar->setValue(step.scrollTo);
            QTRY_COMPARE(onScreen(), Grab(bar));
        }
    }

private:
    static std::string cp1250(const char* utf8) { return *toCp1250(QString::fromUtf8(utf8)); }
};

QTEST_MAIN(ListPaintingTests)
#include "list_painting_tests.moc"
