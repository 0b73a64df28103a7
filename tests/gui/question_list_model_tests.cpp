// The question list model on its own, under QAbstractItemModelTester: the refill under the filter
// and the sort, and each command changing the level and the rows together with one signal that
// the database changed.
#include "support/dbimage.h"

#include "core/questionlist.h"
#include "format/cp1250.h"
#include "gui/questionlistmodel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>
#include <functional>

namespace {

// Copies the texts by index, so MakeQuestion and Question::field must list them in the same order.
// An omitted category stays empty.
Question Make(const std::string& question, const std::string& category = "") {
    const QuestionTexts t = MakeQuestion(question, category);
    Question q;
    for (int i = 0; i < Question::FieldCount; ++i)
        q.field(i) = t[size_t(i)];
    return q;
}

// Gives every question the category "Film", so a later "Sport" or "Muzika" can only come from the
// command under test. Questions land in the level in the order listed.
void Fill(QuestionList& level, std::initializer_list<const char*> questions) {
    for (const char* q : questions) {
        const Question p = Make(q, "Film");
        level.addQuestion(p.Pitanje, p.Odgovor, p.Netacno1, p.Netacno2, p.Netacno3, p.Netacno4,
                          p.Netacno5, p.Netacno6, p.Kategorija);
    }
}

// Reads through data() as a view would, so it shows the model's filtered and sorted rows and not
// the level's order. Column 0 is the question, 7 the last wrong answer, 8 the category.
QStringList Rows(const QuestionListModel& m, int column = 0) {
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.data(m.index(r, column), Qt::DisplayRole).toString();
    return out;
}

// Travels through the data table as an int and is cast back in the switch of commands().
enum Command { Append, Change, Category, Remove, RemoveAll, Move };

// Goes past the model straight to the level, so questions hidden by the filter are included, in
// store order.
QStringList Stored(const QuestionList& level) {
    QStringList out;
    for (int i = 0; i < level.count(); ++i)
        out << fromCp1250(level.at(i)->Pitanje);
    return out;
}

} // namespace

// QtTest pairs each slot with its _data slot by name and runs it once per row. Each run builds its
// own levels and model, so no row depends on another.
class QuestionListModelTests : public QObject {
    Q_OBJECT

private slots:
    void refill_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("sorted");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("all, store order")
            << "" << false << QStringList{"beta", "Alfa", "gama", "ab"};
        // Sorting ignores case: "ab" comes before "Alfa" because b < l, while plain byte order
        // would put the capital A first.
        QTest::newRow("all, sorted") << "" << true << QStringList{"ab", "Alfa", "beta", "gama"};
        // The filter looks at the start of the question: "beta" and "gama" contain an a too, yet
        // they are left out.
        QTest::newRow("a folds A") << "a" << false << QStringList{"Alfa", "ab"};
        QTest::newRow("a, sorted") << "A" << true << QStringList{"ab", "Alfa"};
        QTest::newRow("nothing") << "z" << false << QStringList{};
        // This letter has no cp1250 form. It must match nothing; if it were dropped, the filter
        // would become empty and show all four rows.
        QTest::newRow("outside the code page") << QStringLiteral("ж") << false << QStringList{};
    }
    void refill() {
        QFETCH(QString, filter);
        QFETCH(bool, sorted);
        QFETCH(QStringList, rows);
        // Declared before the model, so it is destroyed after the model that refers to it.
        QuestionList level;
        Fill(level, {"beta", "Alfa", "gama", "ab"});
        QuestionListModel m;
        // Attached, like the spy below, before showLevel, so the refill itself is watched as well.
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy modified(&m, &QuestionListModel::modified);
        m.showLevel(level, filter, sorted);
        QCOMPARE(Rows(m), rows);
        QCOMPARE(m.level(), &level);
        QCOMPARE(modified.count(), 0); // showing is no change
        m.clear();
        QCOMPARE(m.rowCount(), 0);
        QVERIFY(m.level() == nullptr);
        // Neither filter, sort nor clear may reorder or empty the level itself.
        QCOMPARE(Stored(level), QStringList({"beta", "Alfa", "gama", "ab"}));
    }

    // Each command on the row "Alfa" of a level whose "beta" the filter hides: the rows and the
    // level after it, and exactly one change signal.
    void commands_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("level");
        QTest::addColumn<QStringList>("other");
        QTest::addColumn<QString>("category"); // of the first row afterwards
        // "Novo" does not start with "a" but still gets a row: a command does not apply the filter
        // again.
        QTest::newRow("append: last row, end of the level")
            << int(Append) << QStringList{"Alfa", "Ana", "Novo"}
            << QStringList{"Alfa", "beta", "Ana", "Novo"} << QStringList{"drugi"} << "Film";
        // "Izmena" keeps row 0, although the filter would hide it and the sort would put it after
        // "Ana".
        QTest::newRow("change in place")
            << int(Change) << QStringList{"Izmena", "Ana"} << QStringList{"Izmena", "beta", "Ana"}
            << QStringList{"drugi"} << "Sport";
        QTest::newRow("category") << int(Category) << QStringList{"Alfa", "Ana"}
                                  << QStringList{"Alfa", "beta", "Ana"} << QStringList{"drugi"}
                                  << "Muzika";
        QTest::newRow("remove") << int(Remove) << QStringList{"Ana"} << QStringList{"beta", "Ana"}
                                << QStringList{"drugi"} << "Film";
        // No row is left, so the empty category is a placeholder that is never compared.
        QTest::newRow("remove all, the hidden one too")
            << int(RemoveAll) << QStringList{} << QStringList{} << QStringList{"drugi"} << "";
        QTest::newRow("move") << int(Move) << QStringList{"Ana"} << QStringList{"beta", "Ana"}
                              << QStringList{"drugi", "Alfa"} << "Film";
    }
    void commands() {
        QFETCH(int, command);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, level);
        QFETCH(QStringList, other);
        QFETCH(QString, category);
        QuestionList one;
        QuestionList two;
        Fill(one, {"Alfa", "beta", "Ana"});
        Fill(two, {"drugi"});
        QuestionListModel m;
        QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
        m.showLevel(one, QStringLiteral("a"), true);
        QCOMPARE(Rows(m), QStringList({"Alfa", "Ana"}));
        // Taken before the command, so the cases below can tell a record rewritten in place from
        // one replaced.
        Question* const alfa = m.record(0);
        // Created after showLevel, so it counts the command's signals alone.
        QSignalSpy modified(&m, &QuestionListModel::modified);

        switch (Command(command)) {
        case Append: {
            // The returned pointer must be both the last row's record and the level's last entry:
            // the rows refer to the level's own records, not to copies.
            const Question* added = m.appendQuestion(Make("Novo"));
            QCOMPARE(m.record(m.count() - 1), added);
            QCOMPARE(one.at(one.count() - 1), added);
            break;
        }
        case Change:
            m.changeQuestion(0, Make("Izmena", "Sport"));
            QCOMPARE(m.record(0), alfa); // the same record, rewritten
            QCOMPARE(Rows(m, 8).first(), QStringLiteral("Sport"));
            QCOMPARE(Rows(m, 7).first(), QStringLiteral("Izmena n6"));
            break;
        case Category:
            m.setCategory(0, "Muzika");
            QCOMPARE(m.record(0), alfa);
            break;
        case Remove:
            m.removeQuestion(0);
            break;
        case RemoveAll:
            m.removeAll();
            QCOMPARE(m.level(), &one); // the level is still the one shown
            break;
        case Move:
            // "drugi" holds index 0 of the target level, so the moved question arrives at index 1.
            m.moveQuestion(0, two);
            // All nine texts go with it.
            for (int f = 0; f < Question::FieldCount; ++f)
                QCOMPARE(two.at(1)->field(f), Make("Alfa", "Film").field(f));
            break;
        }
        // One signal per command, not per question: RemoveAll drops three questions and still
        // counts 1.
        QCOMPARE(modified.count(), 1);
        QCOMPARE(Rows(m), rows);
        QCOMPARE(Stored(one), level);
        QCOMPARE(Stored(two), other);
        // After RemoveAll the list is empty, and first() must not be called on an empty list.
        if (m.rowCount() > 0)
            QCOMPARE(Rows(m, 8).first(), category);
    }
};

QTEST_MAIN(QuestionListModelTests)
#include "question_list_model_tests.moc"
