// The find through every level's folded texts made once (SearchIndex): after every kind of command
// and its undo and redo, the same matches, in the same order and at the same places, as the pass
// question by question and as an index made afresh; on a database long enough for two threads too.
#include "support/store_support.h"

#include "core/history.h"
#include "core/search.h"
#include "core/searchindex.h"
#include "format/cp1250.h"

#include <functional>

using namespace storetest;

namespace {

std::string Cp(const char* utf8) {
    return *toCp1250(QString::fromUtf8(utf8));
}

QuestionTexts W(const char* q, const char* answer, const char* wrong = "x",
                const char* category = "") {
    return Q(Cp(q), Cp(answer), Cp(wrong), "y", "z", "", "", "", Cp(category));
}

const Levels& Sample() {
    static const Levels levels = {
        {W("Šta je ćevap?", "jelo"), W("Ko je napisao Na Drini ćupriju?", "Andrić")},
        {W("Koja reka protiče kroz Beograd?", "Sava", "Dunav"), W("Đak prvak?", "da")},
        {W("Gde je Čačak?", "u Srbiji", "x", "Geografija")},
        {W("Koliko je 2+2?", "4"), W("KOLIKO JE ŠEST?", "6")},
    };
    return levels;
}

// Texts found once, many times, at the end of a text and not across two: the question's "?" and
// the answer after it stand in two texts, so "?sava" is in none.
std::vector<std::string> Texts() {
    return {Cp("a"),          Cp("e"),
            Cp("cevap"),      Cp("ŠTA"),
            Cp("je"),         Cp("2+2"),
            Cp("đ"),          Cp("ja"),
            Cp("?"),          Cp("?sava"),
            Cp("geografija"), Cp("ograd?"),
            Cp("z"),          Cp("Koliko je 2+2? i još nešto duže"),
            std::string(),    std::string("a\0b", 3)};
}

std::vector<SearchScope> Scopes() {
    std::vector<SearchScope> scopes;
    for (int level = 0; level <= LevelCount; ++level)
        for (bool questionOnly : {false, true})
            scopes.push_back({level, questionOnly});
    return scopes;
}

bool Same(const SearchResult& a, const SearchResult& b) {
    return a.count == b.count && a.matches == b.matches;
}

// Every text in every scope, through index, through a fresh index and question by question.
void CheckAll(Database& db, SearchIndex& index, const char* after) {
    for (const std::string& text : Texts())
        for (const SearchScope& scope : Scopes()) {
            const SearchResult expected = findQuestions(db, text, scope);
            SearchIndex fresh(db);
            const auto where = QString("after %1, text \"%2\", level %3, question only %4")
                                   .arg(after, QString::fromLatin1(text.data(), int(text.size())))
                                   .arg(scope.level)
                                   .arg(scope.questionOnly);
            QVERIFY2(Same(index.find(text, scope), expected), qPrintable(where));
            QVERIFY2(Same(fresh.find(text, scope), expected), qPrintable(where));
            // The first ones listed, all counted.
            const SearchResult first = index.find(text, scope, 1);
            QVERIFY2(first.count == expected.count, qPrintable(where));
            QVERIFY2(first.matches.size() == std::min<size_t>(1, expected.matches.size()),
                     qPrintable(where));
            if (!first.matches.empty())
                QVERIFY2(first.matches[0] == expected.matches[0], qPrintable(where));
        }
}

} // namespace

class SearchIndexTests : public QObject {
    Q_OBJECT
private slots:
    // Each command changes a level the index made before it; the next find gives what a fresh
    // find gives, and so after the command is undone (a deleted question put back in its place, a
    // moved one moved back, a deleted level given back) and made again.
    void followsTheCommands() {
        Database db;
        Fill(db, Sample());
        UndoHistory history(db);
        SearchIndex index(db);
        db.addListener(&index);
        CheckAll(db, index, "the open");
        if (QTest::currentTestFailed())
            return;

        const std::vector<std::pair<const char*, Command>> commands = {
            {"an add", Command::add(1, 2, Make(W("Šta je sarma?", "jelo", "x", "Kuhinja")))},
            {"another add", Command::add(3, 1, Make(W("Gde je Niš?", "jug")))},
            {"a new category", Command::setCategory(3, 0, Cp("Srbija"))},
            {"a change", Command::change(2, 0, Make(W("Kroz Beograd protiče?", "Dunav")))},
            {"a move", Command::move(1, 0, 4)},
            {"a delete", Command::remove(4, 0)},
            {"a delete in the middle", Command::remove(1, 1)},
            {"a delete of all", Command::removeAll(2)},
            {"an add to an emptied level", Command::add(2, 0, Make(W("Ćevapi?", "da")))},
        };
        for (const auto& [name, command] : commands) {
            QVERIFY2(!db.apply(command).refused(), name);
            CheckAll(db, index, name);
            if (QTest::currentTestFailed())
                return;
        }
        while (history.canUndo()) {
            QVERIFY(history.undo());
            CheckAll(db, index, "an undo");
            if (QTest::currentTestFailed())
                return;
        }
        // Back where it began.
        QVERIFY(Same(index.find(Cp("je"), SearchScope{}), [&] {
            Database first;
            Fill(first, Sample());
            return findQuestions(first, Cp("je"), SearchScope{});
        }()));
        while (history.canRedo()) {
            QVERIFY(history.redo());
            CheckAll(db, index, "a redo");
            if (QTest::currentTestFailed())
                return;
        }
        db.removeListener(&index);
    }

    // A level changed without a command (a reopen's lists filled anew) after reset(): the find
    // looks at the lists as they now stand.
    void resetForgetsTheLevels() {
        Database db;
        Fill(db, Sample());
        SearchIndex index(db);
        db.addListener(&index);
        QCOMPARE(index.find(Cp("cevap"), SearchScope{}).count, 1);
        QVERIFY(index.bytes() > 0);
        db.clear();
        index.reset();
        QCOMPARE(index.bytes(), size_t(0));
        Fill(db, {{W("Gde je Kopaonik?", "Srbija")}, {}, {}, {W("Ćevap?", "jelo")}});
        const SearchResult r = index.find(Cp("cevap"), SearchScope{});
        QCOMPARE(r.count, 1);
        QCOMPARE(r.matches[0], (SearchMatch{4, 0, 0, 0, 5}));
        db.removeListener(&index);
    }

    // Long enough for both the making and the pass to go on two threads: the same matches as one
    // thread question by question, the halves cut inside a level, before a change and after.
    void longPassOnTwoThreads() {
        Database db;
        Levels levels(4);
        // About 44 bytes a question: over a megabyte in level III alone.
        for (size_t l : {size_t{0}, size_t{2}})
            for (int i = 0; i < (l == 0 ? 10000 : 30000); ++i)
                levels[l].push_back(W(i % 7 == 0 ? "Gde je Čačak, grad u Srbiji?" : "Koji grad?",
                                      i % 11 == 0 ? "Čačak" : "Kragujevac", "Niš", "Geografija"));
        Fill(db, levels);
        SearchIndex index(db);
        db.addListener(&index);
        for (const char* text : {"cac", "grad", "geografija"}) {
            const SearchResult expected = findQuestions(db, text, SearchScope{});
            QVERIFY(expected.count > 1500);
            QVERIFY(Same(index.find(text, SearchScope{}), expected));
            const SearchResult first = index.find(text, SearchScope{}, 1500);
            QCOMPARE(first.count, expected.count);
            QCOMPARE(first.matches.size(), size_t(1500));
            QVERIFY(
                std::equal(first.matches.begin(), first.matches.end(), expected.matches.begin()));
            QVERIFY(Same(index.find(text, SearchScope{3, false}),
                         findQuestions(db, text, SearchScope{3, false})));
        }
        // Level III, three quarters of it, is past the megabyte that is worth a second thread.
        QVERIFY(index.bytes() > (size_t{3} << 20) / 2);
        QVERIFY(!db.apply(Command::change(3, 6000, Make(W("Ćacak?", "x")))).refused());
        QVERIFY(Same(index.find("cac", SearchScope{}), findQuestions(db, "cac", SearchScope{})));
        db.removeListener(&index);
    }

    // The texts of a long level stand in pieces, a command marking only the piece of its question:
    // commands at a piece's edges, several between two finds, a piece grown past two pieces'
    // worth, a level emptied, and their undo give the matches a fresh find gives.
    void piecesFollowTheCommands() {
        Database db;
        Levels levels(4);
        for (int i = 0; i < 5000; ++i)
            levels[1].push_back(
                W(i % 5 == 0 ? "Gde je Čačak?" : "Koji grad?", i % 3 ? "Niš" : "Čačak"));
        Fill(db, levels);
        UndoHistory history(db);
        SearchIndex index(db);
        db.addListener(&index);
        const auto check = [&](const char* after) {
            for (const char* text : {"cac", "nis", "grad?"}) {
                const SearchResult expected = findQuestions(db, text, SearchScope{});
                QVERIFY2(Same(index.find(text, SearchScope{}), expected), after);
                QVERIFY2(Same(index.find(text, SearchScope{2, false}),
                              findQuestions(db, text, SearchScope{2, false})),
                         after);
            }
        };
        check("the open");
        const auto apply = [&](const Command& c) { QVERIFY(!db.apply(c).refused()); };
        apply(Command::remove(2, 1023));
        check("a delete at a piece's end");
        apply(Command::remove(2, 1023));
        apply(Command::remove(2, 0));
        apply(Command::change(2, 2046, Make(W("Čačak, opet?", "x"))));
        check("three commands in two pieces");
        apply(Command::move(2, 3000, 1));
        check("a move");
        for (int i = 0; i < 2100; ++i)
            apply(Command::add(2, db.count(2), Make(W(i % 2 ? "Ćacak?" : "Nis?", "x"))));
        check("a last piece grown past two pieces' worth");
        apply(Command::remove(2, db.count(2) - 1));
        check("a delete at the end");
        apply(Command::removeAll(2));
        check("a delete of all");
        apply(Command::add(2, 0, Make(W("Čačak?", "x"))));
        check("an add to an emptied level");
        if (QTest::currentTestFailed())
            return;
        while (history.canUndo()) {
            QVERIFY(history.undo());
            if (db.count(2) % 97 == 0 || !history.canUndo())
                check("an undo");
            if (QTest::currentTestFailed())
                return;
        }
        QCOMPARE(db.count(2), 5000);
        check("every undo");
        db.removeListener(&index);
    }
};

QTEST_GUILESS_MAIN(SearchIndexTests)
#include "search_index_tests.moc"
