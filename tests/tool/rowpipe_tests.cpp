// The rows of an input read on a second thread (tools/kvizomat-tool/rowpipe): what a reader hands
// on reaches the caller's sinks whole and in its order, rows and problems mixed, rows of any size
// among them; a sink that says stop stops the reader, even one that reads on regardless; a reader
// that fails or throws is heard, after the rows it read, and nothing waits for ever.
#include "tools/kvizomat-tool/rowpipe.h"

#include <QtTest>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// What a reader handed on, or what reached the sinks, as one line each.
using Heard = std::vector<std::string>;

std::string cellOf(int row, int column) {
    // Every 997th row has cells longer than a batch's bytes, so that one row fills a batch.
    const size_t size = row % 997 == 0 ? size_t{300} << 10 : static_cast<size_t>(row % 40);
    return std::to_string(row) + ":" + std::to_string(column) + std::string(size, 'x');
}

std::string lineOf(const SheetRow& row) {
    std::string line = "row " + std::to_string(row.row) + " " + row.sheet;
    for (const std::string& c : row.cells)
        line += "|" + c;
    return line;
}

// A reader of `rows` rows, a problem after every seventh; it reuses the room the sink leaves in
// a row, as the CSV reader does. It stops when a sink says so unless heedless, fails at failAt
// and throws at throwAt (0: never).
struct Reader {
    int rows = 0;
    bool heedless = false;
    int failAt = 0;
    int throwAt = 0;
    Heard handed;
    int stoppedAt = 0;

    bool operator()(const RowSink& sink, const ProblemSink& problem, std::string& error) {
        std::vector<std::string> room;
        for (int r = 1; r <= rows; ++r) {
            if (r == failAt) {
                error = "cut";
                return false;
            }
            if (r == throwAt)
                throw std::runtime_error("thrown");
            SheetRow row;
            row.row = r;
            row.sheet = "s" + std::to_string(r % 3);
            for (int c = 0; c < 3; ++c) {
                if (room.empty()) {
                    row.cells.push_back(cellOf(r, c));
                } else {
                    row.cells.push_back(std::move(room.back()));
                    room.pop_back();
                    row.cells.back() = cellOf(r, c);
                }
            }
            handed.push_back(lineOf(row));
            const bool more = sink(std::move(row));
            for (std::string& c : row.cells)
                room.push_back(std::move(c));
            if (!more && stoppedAt == 0)
                stoppedAt = r;
            if (!more && !heedless)
                return true;
            if (r % 7 == 0) {
                handed.push_back("problem " + std::to_string(r));
                problem(Place{r, r, {}, -1}, "problem " + std::to_string(r));
            }
        }
        return true;
    }
};

} // namespace

class RowPipeTests : public QObject {
    Q_OBJECT
private slots:
    void rowsAndProblemsInOrder_data();
    void rowsAndProblemsInOrder();
};

void RowPipeTests::rowsAndProblemsInOrder_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("stopAt"); // the sink says stop at this row (0: never)
    QTest::addColumn<bool>("heedless");
    QTest::addColumn<int>("failAt");
    QTest::addColumn<int>("throwAt");
    QTest::newRow("empty") << 0 << 0 << false << 0 << 0;
    QTest::newRow("one row") << 1 << 0 << false << 0 << 0;
    QTest::newRow("many batches, large rows among them") << 20000 << 0 << false << 0 << 0;
    QTest::newRow("stopped") << 20000 << 3001 << false << 0 << 0;
    QTest::newRow("stopped, the reader reading on") << 20000 << 3001 << true << 0 << 0;
    QTest::newRow("the reader fails") << 20000 << 0 << false << 12345 << 0;
    QTest::newRow("the reader throws") << 20000 << 0 << false << 0 << 4321;
}

void RowPipeTests::rowsAndProblemsInOrder() {
    QFETCH(int, rows);
    QFETCH(int, stopAt);
    QFETCH(bool, heedless);
    QFETCH(int, failAt);
    QFETCH(int, throwAt);
    Reader reader{rows, heedless, failAt, throwAt, {}, 0};
    Heard heard;
    std::vector<qint64> progress;
    std::string error;
    bool ok = false;
    bool thrown = false;
    try {
        ok = readBeside(
            [&](const RowSink& r, const ProblemSink& p, std::string& e) { return reader(r, p, e); },
            [&] { return static_cast<qint64>(reader.handed.size()); },
            [&](SheetRow&& row) {
                heard.push_back(lineOf(row));
                return row.row != stopAt;
            },
            [&](const Place& place, std::string reason) {
                QCOMPARE(place.line, std::stoi(reason.substr(8)));
                heard.push_back(reason);
            },
            [&](qint64 at) { progress.push_back(at); }, error);
    } catch (const std::runtime_error& e) {
        thrown = true;
        QCOMPARE(std::string(e.what()), std::string("thrown"));
    }
    QCOMPARE(thrown, throwAt != 0);
    if (!thrown) {
        QCOMPARE(ok, failAt == 0);
        QCOMPARE(error, std::string(failAt ? "cut" : ""));
    }
    // Everything the reader handed on, in order, up to the row where the sink said stop.
    Heard expected = reader.handed;
    if (stopAt) {
        // The reader heard it soon after, a few batches on at most.
        QVERIFY(reader.stoppedAt >= stopAt && reader.stoppedAt < rows);
        const auto last = std::find(expected.begin(), expected.end(), heard.back());
        QVERIFY(last != expected.end());
        expected.erase(last + 1, expected.end());
        QVERIFY(heard.back().starts_with("row " + std::to_string(stopAt) + " "));
    }
    QCOMPARE(heard.size(), expected.size());
    QVERIFY(heard == expected);
    // Progress only goes on.
    QVERIFY(std::is_sorted(progress.begin(), progress.end()));
    if (rows > 10000 && !stopAt && !failAt && !throwAt)
        QVERIFY(progress.size() > 10);
}

QTEST_GUILESS_MAIN(RowPipeTests)
#include "rowpipe_tests.moc"
