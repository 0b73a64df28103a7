// The question list model on its own, under QAbstractItemModelTester: the refill under the filter
// and the sort, and the rows following each command the database applies, on the level shown and
// on the others.
#include "support/dbimage.h"

#include "core/databasefile.h"
#include "core/questionlist.h"
#include "format/cp1250.h"
#include "gui/questionlistmodel.h"

#include <QAbstractItemModelTester>
#include <QtTest>
#include <functional>

namespace {

// Copies the texts of the shared test fixture into a record field by field, so texts and fields
// must run in the same order. The question text also seeds the answers: the test below expects
// "Izmena n6" as the last wrong answer of "Izmena".
Question Make(const std::string& question, const std::string& category = "") {
    const QuestionTexts t = MakeQuestion(question, category);
    Question q;
    for (int i = 0; i < Question::FieldCount; ++i)
        q.field(i) = t[size_t(i)];
    return q;
}

// Adds straight to the level instead of applying a command. The database still counts as
// unmodified afterwards, which the modification checks in both table tests rely on.
void Fill(QuestionList& level, std::initializer_list<const char*> questions) {
    for (const char* q : questions) {
        const Question p = Make(q, "Film");
        level.add({p.Pitanje, p.Odgovor, p.Netacno1, p.Netacno2, p.Netacno3, p.Netacno4, p.Netacno5,
                   p.Netacno6, p.Kategorija});
    }
}

// Reads one column through the model's public interface, top row first, so the result shows what a
// view would display. Column 0 is the question, 7 the last wrong answer and 8 the category.
QStringList Rows(const QuestionListModel& m, int column = 0) {
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.data(m.index(r, column), Qt::DisplayRole).toString();
    return out;
}

// The table carries these values as int, which lets QFETCH work without registering the enum as a
// metatype; commands() casts them back.
enum Kind { Append, Change, Category, Remove, RemoveAll, Move, MoveHere, OtherLevel };

// Reads the questions past the model, in store order and including those the filter hides. The
// stored bytes are CP1250, so they are decoded before being compared with the QString tables.
QStringList Stored(const QuestionList& level) {
    QStringList out;
    for (int i = 0; i < level.count(); ++i)
        out << fromCp1250(level.at(i)->Pitanje);
    return out;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the table for its
// namesake. Every table row builds its own database and model, so no row depends on an earlier
// one.
class QuestionListModelTests : public QObject {
    Q_OBJECT

private slots:
    void refill_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("sorted");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("all, store order")
            << "" << false << QStringList{"beta", "Alfa", "gama", "ab"};
        // "ab" comes before "Alfa" because case is ignored when sorting; by plain byte value the
        // capital A would come first.
        QTest::newRow("all, sorted") << "" << true << QStringList{"ab", "Alfa", "beta", "gama"};
        // The filter matches the start of the question, not any part of it: "beta" and "gama"
        // contain an "a" but are left out.
        QTest::newRow("a folds A") << "a" << false << QStringList{"Alfa", "ab"};
        QTest::newRow("a, sorted") << "A" << true << QStringList{"ab", "Alfa"};
        QTest::newRow("nothing") << "z" << false << QStringList{};
        // This Cyrillic letter has no CP1250 byte, so no stored question can begin with it. The
        // result must be empty, not the full list that an empty filter gives.
        QTest::newRow("outside the code page") << QStringLiteral("ж") << false << QStringList{};
    }
    void refill() {
        QFETCH(QString, filter);
        QFETCH(bool, sorted);
        QFETCH(QStringList, rows);
        Database db;
        DatabaseFile dbFile(db);
        QuestionList& level = db.list(3);
        Fill(level, {"beta", "Alfa", "gama", "ab"});
        QuestionListModel m;
        m.follow(&db);
        // Attached before showLevel() so that it watches the refill itself; in QtTest mode a
        // broken model rule fails the running test.
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        m.showLevel(3, filter, sorted);
        QCOMPARE(Rows(m), rows);
        QCOMPARE(m.level(), &level);
        QCOMPARE(m.levelShown(), 3);
        QVERIFY(!db.isModified()); // showing is no change
        m.clear();
        QCOMPARE(m.rowCount(), 0);
        QVERIFY(m.level() == nullptr);
        // Sorting, filtering and clearing touch only the model's rows; the level keeps its
        // questions in their original order.
        QCOMPARE(Stored(level), QStringList({"beta", "Alfa", "gama", "ab"}));
    }

    // Each command on the row "Alfa" (store index 0) of level I, whose "beta" the filter hides,
    // or on level II, not shown: the rows and the levels after it.
    void commands_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("level");
        QTest::addColumn<QStringList>("other");
        QTest::addColumn<QString>("category"); // of the first row afterwards
        // "Novo" does not begin with "a", yet it gets a row: a command updates the rows in place
        // and does not run the filter again.
        QTest::newRow("append: last row, end of the level")
            << int(Append) << QStringList{"Alfa", "Ana", "Novo"}
            << QStringList{"Alfa", "beta", "Ana", "Novo"} << QStringList{"drugi"} << "Film";
        // "Izmena" neither passes the filter nor sorts before "Ana", but the row stays where it
        // was.
        QTest::newRow("change in place")
            << int(Change) << QStringList{"Izmena", "Ana"} << QStringList{"Izmena", "beta", "Ana"}
            << QStringList{"drugi"} << "Sport";
        QTest::newRow("category") << int(Category) << QStringList{"Alfa", "Ana"}
                                  << QStringList{"Alfa", "beta", "Ana"} << QStringList{"drugi"}
                                  << "Muzika";
        QTest::newRow("remove") << int(Remove) << QStringList{"Ana"} << QStringList{"beta", "Ana"}
                                << QStringList{"drugi"} << "Film";
        QTest::newRow("remove all, the hidden one too")
            << int(RemoveAll) << QStringList{} << QStringList{} << QStringList{"drugi"} << "";
        QTest::newRow("move away") << int(Move) << QStringList{"Ana"} << QStringList{"beta", "Ana"}
                                   << QStringList{"drugi", "Alfa"} << "Film";
        QTest::newRow("moved here: last row")
            << int(MoveHere) << QStringList{"Alfa", "Ana", "drugi"}
            << QStringList{"Alfa", "beta", "Ana", "drugi"} << QStringList{} << "Film";
        QTest::newRow("another level changed: no row")
            << int(OtherLevel) << QStringList{"Alfa", "Ana"} << QStringList{"Alfa", "beta", "Ana"}
            << QStringList{} << "Film";
    }
    // Shows level 1 filtered by "a" and sorted, applies one kind of command, then compares the
    // rows, both levels and the first row's category with the table.
    void commands() {
        QFETCH(int, kind);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, level);
        QFETCH(QStringList, other);
        QFETCH(QString, category);
        Database db;
        DatabaseFile dbFile(db);
        QuestionList& one = db.list(1);
        QuestionList& two = db.list(2);
        Fill(one, {"Alfa", "beta", "Ana"});
        Fill(two, {"drugi"});
        QuestionListModel m;
        m.follow(&db);
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        m.showLevel(1, QStringLiteral("a"), true);
        QCOMPARE(Rows(m), QStringList({"Alfa", "Ana"}));
        // Kept to check later that changing a question rewrites this record and does not replace
        // it.
        Question* const alfa = m.record(0);
        QCOMPARE(m.indexOf(0), 0);
        // indexOf() turns a row into a store index and rowOf() does the reverse. With "beta"
        // hidden at store index 1, row 1 is "Ana" at store index 2.
        QCOMPARE(m.indexOf(1), 2);
        QCOMPARE(m.rowOf(1), -1); // hidden by the filter

        const auto apply = [&](const Command& c) { QVERIFY(!db.apply(c).refused()); };
        switch (Kind(kind)) {
        case Append:
            // Index 3 is the level's count before the command, so the question goes to the end.
            apply(Command::add(1, 3, Make("Novo")));
            QCOMPARE(m.record(m.count() - 1), one.at(one.count() - 1));
            break;
        case Change:
            apply(Command::change(1, 0, Make("Izmena", "Sport")));
            QCOMPARE(m.record(0), alfa); // the same record, rewritten
            QCOMPARE(Rows(m, 8).first(), QStringLiteral("Sport"));
            QCOMPARE(Rows(m, 7).first(), QStringLiteral("Izmena n6"));
            break;
        case Category:
            apply(Command::setCategory(1, 0, "Muzika"));
            QCOMPARE(m.record(0), alfa);
            break;
        case Remove:
            apply(Command::remove(1, 0));
            break;
        case RemoveAll:
            apply(Command::removeAll(1));
            QCOMPARE(m.level(), &one); // the level is still the one shown
            break;
        case Move:
            // Level 2 already holds "drugi", so the moved question arrives at index 1, where the
            // loop looks for it.
            apply(Command::move(1, 0, 2));
            // All nine texts go with it.
            for (int f = 0; f < Question::FieldCount; ++f)
                QCOMPARE(two.at(1)->field(f), Make("Alfa", "Film").field(f));
            break;
        case MoveHere:
            apply(Command::move(2, 0, 1));
            break;
        case OtherLevel:
            // Both commands use index 0, which also exists in the level shown; the model must go
            // by the level and leave its own row 0 alone.
            apply(Command::setCategory(2, 0, "Muzika"));
            apply(Command::remove(2, 0));
            break;
        }
        // Filling left the database unmodified, so the flag comes from the command just applied.
        QVERIFY(db.isModified());
        QCOMPARE(Rows(m), rows);
        QCOMPARE(Stored(one), level);
        QCOMPARE(Stored(two), other);
        // Removing all questions leaves no first row to read, so the empty category in that table
        // row is never compared.
        if (m.rowCount() > 0)
            QCOMPARE(Rows(m, 8).first(), category);
    }

    // A model that no longer follows the database shows nothing and hears nothing.
    void followingNothingShowsNoRows() {
        Database db;
        DatabaseFile dbFile(db);
        Fill(db.list(1), {"Alfa"});
        QuestionListModel m;
        m.follow(&db);
        m.showLevel(1, {}, false);
        QCOMPARE(m.rowCount(), 1);
        // Following null drops the rows at once. The command after it still succeeds on the
        // database, which shows that the row count stays 0 because the model is detached, not
        // because nothing happened.
        m.follow(nullptr);
        QCOMPARE(m.rowCount(), 0);
        QVERIFY(!db.apply(Command::add(1, 1, Make("Novo"))).refused());
        QCOMPARE(m.rowCount(), 0);
    }
};

QTEST_MAIN(QuestionListModelTests)
#include "question_list_model_tests.moc"
