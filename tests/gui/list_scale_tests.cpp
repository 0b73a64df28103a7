// The question list on a screen of 1.5 device pixels to the pixel (QT_SCALE_FACTOR, set by
// CTest): the grid lines the list draws itself, right of the last column and below the last row,
// stand on the very device pixels of the toolkit's own lines they continue.
#include "support/mainwindow_fixture.h"
#include "support/messagebox_script.h"

#include "gui/resources.h"
#include "gui/style.h"

#include <QHeaderView>
#include <QtTest>

namespace {

// Which device pixels along a line of bare cells are not of their colour: the grid's.
QList<int> GridPixels(const QImage& image, QRgb empty, bool alongX, int at) {
    QList<int> out;
    const int n = alongX ? image.width() : image.height();
    for (int i = 0; i < n; ++i)
        if ((alongX ? image.pixel(i, at) : image.pixel(at, i)) != empty)
            out << i;
    return out;
}

} // namespace

class ListScaleTests : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        resources::init();
        style::registerTahoma();
    }

    void ownLinesContinueTheToolkits() {
        const qreal scale = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble();
        QVERIFY2(scale > 1, "run with QT_SCALE_FACTOR set above 1");
        MainWindowFixture f;
        MessageBoxScript boxes;
        // Rows without a category: the last column's cells are bare but for the grid.
        std::array<LevelTexts, 4> levels{};
        for (int i = 0; i < 5; ++i)
            levels[0].push_back(MakeQuestion(("P" + std::to_string(i)).c_str()));
        WindowParts* w = f.Start(levels);
        QuestionListView* list = w->lstList;
        // Narrower columns, so that the list has room right of the last one.
        for (int c = 0; c < 9; ++c)
            list->horizontalHeader()->resizeSection(c, 60);
        QApplication::processEvents();
        const QImage shot =
            list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shot.devicePixelRatio(), scale);
        // The grid is whatever differs from the empty cells' colour there.
        const QRgb empty = shot.pixel(qRound(5 * 60 * scale), qRound(2 * scale));
        const int lastRight = 9 * 60; // logical
        const int rowsBottom = 5 * 17;
        QVERIFY(lastRight + 20 < list->viewport()->width());
        QVERIFY(rowsBottom + 20 < list->viewport()->height());

        // Row lines: inside the last column and right of it, down the same device rows.
        const int inside = qRound((lastRight - 10) * scale);
        const int outside = qRound((lastRight + 10) * scale);
        const QList<int> rowsIn = GridPixels(
            shot.copy(0, 0, shot.width(), qRound(rowsBottom * scale)), empty, false, inside);
        const QList<int> rowsOut = GridPixels(
            shot.copy(0, 0, shot.width(), qRound(rowsBottom * scale)), empty, false, outside);
        QVERIFY(!rowsIn.isEmpty());
        QCOMPARE(rowsOut, rowsIn);

        // Column lines: within the rows and below them, across the same device columns (looked
        // for only about each column's edge, away from the cells' texts).
        const int within = qRound((rowsBottom - 8) * scale);
        const int below = qRound((rowsBottom + 8) * scale);
        for (int c = 1; c <= 9; ++c) {
            const int edge = qRound((c * 60 - 1) * scale);
            const QImage band = shot.copy(edge - 3, 0, 7, shot.height());
            const QList<int> columnsWithin = GridPixels(band, empty, true, within);
            QVERIFY(!columnsWithin.isEmpty());
            QCOMPARE(GridPixels(band, empty, true, below), columnsWithin);
        }
    }
};

QTEST_MAIN(ListScaleTests)
#include "list_scale_tests.moc"
