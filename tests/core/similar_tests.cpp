// The rule of two questions nearly the same, as a table of pairs of real-looking questions, both
// kinds; every similar pair of a database file; and the window's look-up, kept in step with the
// commands the database applies.
#include "support/readdatabase.h"
#include "support/store_support.h"

#include "core/checks.h"
#include "core/similar.h"
#include "format/cp1250.h"

#include <cstring>

using namespace storetest;

namespace {

std::string Cp(const QString& text) {
    return *toCp1250(text);
}

QuestionTexts T(const QString& q) {
    return Q(Cp(q), "da", "a", "b", "c");
}

std::unique_ptr<ReadDatabase> Loaded(const Levels& levels) {
    return std::make_unique<ReadDatabase>(Encode(levels));
}

// A word of four letters made from a number: every number its own word.
QString word(int n) {
    QString w;
    for (int k = 0; k < 4; ++k, n /= 26)
        w += QChar(u'a' + n % 26);
    return w;
}

} // namespace

class SimilarTests : public QObject {
    Q_OBJECT
private slots:
    void pairs_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("similar");
        // Nearly the same.
        QTest::newRow("the same words in another order")
            << "Koja reka protiče kroz Beograd?"
            << "Kroz Beograd protiče koja reka?" << true;
        QTest::newRow("case and marks folded") << "Koji je glavni grad Srbije?"
                                               << "koji je glavni grad srbije" << true;
        QTest::newRow("without marks")
            << QStringLiteral("Šta je ćevapčić?") << "Sta je to cevapcic?" << true;
        QTest::newRow("one word added") << "Ko je napisao roman Na Drini ćuprija?"
                                        << "Ko je napisao čuveni roman Na Drini ćuprija?" << true;
        QTest::newRow("two words added")
            << "Koje godine je počeo Prvi svetski rat?"
            << "Koje godine je počeo Prvi svetski rat u Evropi?" << true;
        QTest::newRow("three words added")
            << "Koje godine je počeo Prvi svetski rat?"
            << "Koje godine je tačno počeo Prvi svetski rat u Evropi?" << false;
        QTest::newRow("two words left out") << "Koji naučnik je otkrio naizmeničnu struju?"
                                            << "Koji je otkrio naizmeničnu struju?" << true;
        QTest::newRow("a word misspelled") << "Koja je najviša planina u Srbiji?"
                                           << "Koja je najvisha planina u Srbiji?" << true;
        QTest::newRow("letters swapped") << "Koja planina je najviša u Crnoj Gori?"
                                         << "Koja plainna je najviša u Crnoj Gori?" << true;
        QTest::newRow("two words misspelled") << "Ko je komponovao himnu Bože pravde?"
                                              << "Ko je komponvao hmnu Bože pravde?" << true;
        QTest::newRow("one misspelled, one left out")
            << "U kom gradu se nalazi manastir Studenica?"
            << "U kom gradu nalazi manastir Studenca" << true;
        QTest::newRow("numbers that stand in both")
            << "Koje godine je bila Kosovska bitka 1389?"
            << "Kosovska bitka 1389 bila je koje godine?" << true;
        // Other questions.
        QTest::newRow("numbers count") << "Koliko je 2+2?"
                                       << "Koliko je 3+3?" << false;
        QTest::newRow("a sign counts") << "Koliko je 2+2?"
                                       << "Koliko je 2*2?" << false;
        QTest::newRow("a number added") << "Koliko stanovnika ima Beograd?"
                                        << "Koliko stanovnika ima Beograd 2011?" << false;
        QTest::newRow("a word replaced") << "Koji je glavni grad Francuske?"
                                         << "Koji je glavni grad Nemačke?" << false;
        QTest::newRow("three words added") << "Ko je Nikola Tesla?"
                                           << "Ko je bio Nikola Tesla po zanimanju?" << false;
        QTest::newRow("short words are not misspelled") << "Šta je DNK molekul?"
                                                        << "Šta je RNK molekul?" << false;
        QTest::newRow("too few words in both") << "Ko je on?"
                                               << "Ko je ona?" << false;
        QTest::newRow("the same question is not a similar one")
            << "Koja reka protiče kroz Beograd?"
            << "  KOJA reka protiče kroz Beograd?" << false;
        QTest::newRow("unlike questions") << "Gde se nalazi Kopaonik?"
                                          << "Koliko je visok Kopaonik?" << false;
    }
    void pairs() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, similar);
        QCOMPARE(similarQuestions(Cp(a), Cp(b)), similar);
        QCOMPARE(similarQuestions(Cp(b), Cp(a)), similar);
    }

    // Every similar pair of a file, once, at the later question naming the earlier, across
    // levels; the same question twice is left to its own finding.
    void pairsOfAFile() {
        const auto db = Loaded(
            {{T("Koja reka protiče kroz Beograd?"), T("Gde je Kopaonik?"), T("Koliko je 2+2?")},
             {T("Koliko je 3+3?"), T("Kroz Beograd protiče koja reka?")},
             {T("Koja reka protiče kroz Beograd?"), T("Koja velika reka protiče kroz Beograd")},
             {}});
        const std::vector<Finding> found = similarPairs(*db);
        std::vector<std::array<int, 4>> places;
        for (const Finding& f : found) {
            QCOMPARE(f.check, Check::SimilarQuestion);
            places.push_back({f.level, f.row, f.otherLevel, f.otherRow});
        }
        const std::vector<std::array<int, 4>> expected = {
            {2, 2, 1, 1}, {3, 1, 2, 2}, {3, 2, 1, 1}, {3, 2, 2, 2}, {3, 2, 3, 1}};
        QCOMPARE(places, expected);
    }

    // A file long enough for the words to be made on two threads: the same pairs as on one.
    void pairsOfALongFile() {
        // Words of letters made from numbers: every question's words its own.
        Levels levels(4);
        for (int i = 0; i < 6000; ++i)
            levels[size_t(i % 4)].push_back(
                T(QStringLiteral("Reci %1 %2 %3 %4?")
                      .arg(word(i), word(i * 7 + 1), word(i * 13 + 2), word(i * 31 + 3))));
        levels[0].push_back(T("Koja reka protiče kroz Beograd?"));
        levels[3].push_back(T("Koja reka protiče kroz beogradd?"));
        const auto db = Loaded(levels);
        const std::vector<Finding> found = similarPairs(*db);
        QCOMPARE(found.size(), size_t(1));
        QCOMPARE(found[0].level, 4);
        QCOMPARE(found[0].row, 1501);
        QCOMPARE(found[0].otherLevel, 1);
        QCOMPARE(found[0].otherRow, 1501);
    }

    // The pass lists a question under a few of its words only; on a small vocabulary, where most
    // questions share words with thousands of others, it must still find exactly the pairs that
    // the rule finds comparing every question with every other. The questions are drawn from two
    // dozen words (some with marks, numbers and signs among them), from 2 to 12 words long, and
    // most are variants of another: reordered, a word or two added, left out or misspelled, a
    // number changed.
    void pairsAsEveryPairByTheRule() {
        const std::vector<std::string> vocabulary = {
            Cp("koji"),    Cp("je"),       Cp("u"),          Cp("grad"),     Cp("reka"),
            Cp("planina"), Cp("najviša"),  Cp("protiče"),    Cp("kroz"),     Cp("Beograd"),
            Cp("Srbije"),  Cp("šampion"),  Cp("stanovnika"), Cp("ćirilica"), Cp("pesnik"),
            Cp("napisao"), Cp("godine"),   Cp("1389"),       Cp("2+2"),      Cp("7"),
            Cp("žirafa"),  Cp("manastir"), Cp("Đoković"),    Cp("svetskom")};
        uint64_t state = 0x5EED5EED;
        const auto below = [&state](size_t n) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            return static_cast<size_t>((state >> 32) % n);
        };
        std::vector<std::vector<std::string>> questions;
        // More than enough questions for the lists to be made and compared on two threads.
        for (int i = 0; i < 4500; ++i) {
            std::vector<std::string> q;
            if (questions.empty() || below(4) == 0) {
                const size_t n = 2 + below(11);
                for (size_t k = 0; k < n; ++k)
                    q.push_back(vocabulary[below(vocabulary.size())]);
            } else {
                q = questions[below(questions.size())];
                const size_t how = below(8);
                if (how == 0) { // a copy of it as it stands: the same question
                    questions.push_back(q);
                    continue;
                }
                if (how == 1) { // the same in capitals: the same question too
                    for (std::string& w : q)
                        for (char& c : w)
                            c = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
                    questions.push_back(q);
                    continue;
                }
                for (size_t change = below(3) + 1; change > 0; --change) {
                    switch (below(5)) {
                    case 0: // reordered
                        std::swap(q[below(q.size())], q[below(q.size())]);
                        break;
                    case 1: // a word added
                        q.insert(q.begin() + long(below(q.size() + 1)),
                                 vocabulary[below(vocabulary.size())]);
                        break;
                    case 2: // a word left out
                        if (q.size() > 1)
                            q.erase(q.begin() + long(below(q.size())));
                        break;
                    case 3: { // a letter changed, left out or doubled
                        std::string& w = q[below(q.size())];
                        const size_t at = below(w.size());
                        const int how = int(below(3));
                        if (how == 0)
                            w[at] = 'x';
                        else if (how == 1 && w.size() > 1)
                            w.erase(at, 1);
                        else
                            w.insert(at, 1, w[at]);
                        break;
                    }
                    default: // a number changed
                        for (std::string& w : q)
                            if (!w.empty() && w[0] >= '0' && w[0] <= '9') {
                                w[0] = char('1' + below(9));
                                break;
                            }
                    }
                }
            }
            questions.push_back(q);
        }
        std::vector<std::string> texts;
        for (const auto& q : questions) {
            std::string t;
            for (const std::string& w : q)
                t += (t.empty() ? "" : " ") + w;
            texts.push_back(t + "?");
        }
        std::vector<QuestionWords> words;
        for (const std::string& t : texts)
            words.push_back(questionWords(t));
        std::vector<std::pair<uint32_t, uint32_t>> expected;
        for (uint32_t a = 0; a < texts.size(); ++a)
            for (uint32_t b = a + 1; b < texts.size(); ++b)
                if (similarWords(words[a], words[b]) && !sameText(texts[a], texts[b]))
                    expected.push_back({a, b});
        // Enough pairs that a key losing some cannot pass by luck.
        QVERIFY2(expected.size() > 1000, qPrintable(QString::number(expected.size())));
        const std::vector<std::string_view> views(texts.begin(), texts.end());
        QCOMPARE(similarPairsOf(views), expected);
    }

    // The tool's whole report, the pairs found on a second thread beside the other checks: the
    // same findings, in the same order, as the two passes one after the other.
    void reportWithPairsBesideTheChecks() {
        Levels levels(4);
        for (int i = 0; i < 6000; ++i)
            levels[size_t(i % 4)].push_back(
                T(QStringLiteral("Reci %1 %2 %3 %4?")
                      .arg(word(i), word(i * 3 + 1), word(i * 11 + 2), word(i * 29 + 3))));
        levels[0].push_back(T("Koja reka protiče kroz Beograd?"));
        levels[1].push_back(T("Gde je Kopaonik? "));
        levels[2].push_back(T("Koja reka protiče kroz Beograd?"));
        levels[3].push_back(T("Koja reka protiče kroz beogradd?"));
        const std::string image = Encode(levels);
        ReadDatabase one(image);
        Findings expected = checkDatabase(one.file);
        expected.add(Findings(similarPairs(one)));
        ReadDatabase beside(image);
        // Other work that reads every question meanwhile, on a thread of its own.
        size_t besideBytes = 0;
        const Findings found = checkDatabaseAndSimilarPairs(beside.file, [&] {
            for (int level = 1; level <= LevelCount; ++level)
                for (int i = 0; i < beside.db.list(level).count(); ++i)
                    besideBytes += beside.db.list(level).at(i)->field(0).view().size();
        });
        size_t bytes = 0;
        for (int level = 1; level <= LevelCount; ++level)
            for (int i = 0; i < one.db.list(level).count(); ++i)
                bytes += one.db.list(level).at(i)->field(0).view().size();
        QCOMPARE(besideBytes, bytes);
        const auto places = [](const Findings& f) {
            std::vector<std::array<int, 7>> out;
            for (const Finding& x : f)
                out.push_back({int(x.check), x.level, x.row, x.field, x.otherLevel, x.otherRow,
                               x.otherField});
            return out;
        };
        QCOMPARE(places(found), places(expected));
        // Both kinds stand in it: the same question twice and a blank at the end, then the pairs.
        QVERIFY(found.size() >= 4);
        QCOMPARE(found[found.size() - 1].check, Check::SimilarQuestion);
        QVERIFY(found[0].check != Check::SimilarQuestion);
    }

    // The window's look-up: the first similar question as the lists stand, after each command.
    void lookUpFollowsTheCommands() {
        Database db;
        SimilarQuestions similar(db);
        db.addListener(&similar);
        Fill(db, {{T("Gde je Kopaonik?")}, {T("Koja reka protiče kroz Beograd?")}, {}, {}});
        const std::string typed = Cp("Kroz Beograd protiče koja reka?");
        QCOMPARE(similar.similarTo(typed, nullptr), std::make_optional(std::make_pair(2, 1)));
        // Not the record being changed itself.
        QCOMPARE(similar.similarTo(typed, db.list(2).at(0)), std::nullopt);

        QVERIFY(!db.apply(Command::add(1, 1, Make(T("Koja reka protiče kroz Beograd danas?"))))
                     .refused());
        QCOMPARE(similar.similarTo(typed, nullptr), std::make_optional(std::make_pair(1, 2)));
        QVERIFY(!db.apply(Command::change(1, 1, Make(T("Koliko je 2+2?")))).refused());
        QCOMPARE(similar.similarTo(typed, nullptr), std::make_optional(std::make_pair(2, 1)));
        QVERIFY(!db.apply(Command::move(2, 0, 4)).refused());
        QCOMPARE(similar.similarTo(typed, nullptr), std::make_optional(std::make_pair(4, 1)));
        QVERIFY(!db.apply(Command::remove(4, 0)).refused());
        QCOMPARE(similar.similarTo(typed, nullptr), std::nullopt);
        QVERIFY(
            !db.apply(Command::add(3, 0, Make(T("Koja reka protiče kroz Beograd?")))).refused());
        QVERIFY(!db.apply(Command::removeAll(3)).refused());
        QCOMPARE(similar.similarTo(typed, nullptr), std::nullopt);
        db.removeListener(&similar);
    }

    // The entry dialog's fourth warning comes after the three others, names the similar question
    // with its text, and is not given beside the same question.
    void entryWarningsEndWithTheSimilar() {
        Database db;
        SimilarQuestions similar(db);
        db.addListener(&similar);
        Fill(db, {{T("Gde je Kopaonik?")}, {T("Koja reka protiče kroz Beograd?")}, {}, {}});
        Question typed = Make(T("Kroz Beograd protiče koja reka?"));
        typed.Netacno2 = "da";
        std::vector<Finding> w = entryWarnings(typed, db, nullptr, &similar);
        QCOMPARE(w.size(), size_t(2));
        QCOMPARE(w[0].check, Check::AnswerAmongWrong);
        QCOMPARE(w[1].check, Check::SimilarQuestion);
        QCOMPARE(w[1].field, 0);
        QCOMPARE(w[1].otherLevel, 2);
        QCOMPARE(w[1].otherRow, 1);
        QCOMPARE(w[1].file.get().quoted, Cp("Koja reka protiče kroz Beograd?"));
        QVERIFY(entryWarnings(typed, db, nullptr).size() == 1); // no look-up given
        typed.Pitanje = Cp("koja reka protiče kroz beograd?");
        w = entryWarnings(typed, db, nullptr, &similar);
        QCOMPARE(w.size(), size_t(2));
        QCOMPARE(w[0].check, Check::SameQuestion);
        QCOMPARE(w[1].check, Check::AnswerAmongWrong);
        db.removeListener(&similar);
    }
};

QTEST_GUILESS_MAIN(SimilarTests)
#include "similar_tests.moc"
