// The find's rule: a text anywhere in a question's texts, case ignored and the marks of č ć š ž đ
// dropped, in the levels and texts asked for; one match a question, at the first text and the
// first place where the text stands; the same over the window's lists and a file read as the
// checker reads it.
#include "support/readdatabase.h"
#include "support/store_support.h"

#include "core/checks.h"
#include "core/search.h"
#include "format/cp1250.h"

#include <algorithm>
#include <cstring>

using namespace storetest;

namespace {

// Places and lengths are counted in bytes, and here each letter is one byte, while "č" in UTF-8 is
// two. The result is dereferenced unchecked, so a literal may hold only characters of the code
// page.
std::string Cp(const char* utf8) {
    return *toCp1250(QString::fromUtf8(utf8));
}

// Sets the texts the rows look for: 0 is the question, 1 the answer, 2 the first wrong answer and
// 8 the category. The fillers "x", "y" and "z" must stay out of the searched texts, or rows would
// gain matches.
QuestionTexts W(const char* q, const char* answer, const char* wrong = "x",
                const char* category = "") {
    return Q(Cp(q), Cp(answer), Cp(wrong), "y", "z", "", "", "", Cp(category));
}

// Four levels, a question or two each, with the marked letters in several texts.
const Levels& Sample() {
    // The outer entry 0 is level 1 in the matches. The places in the rows below are counted by
    // hand from these texts, so a change to a text means counting again.
    static const Levels levels = {
        {W("Šta je ćevap?", "jelo"), W("Ko je napisao Na Drini ćupriju?", "Andrić")},
        {W("Koja reka protiče kroz Beograd?", "Sava", "Dunav"), W("Đak prvak?", "da")},
        {W("Gde je Čačak?", "u Srbiji", "x", "Geografija")},
        {W("Koliko je 2+2?", "4"), W("KOLIKO JE ŠEST?", "6")},
    };
    return levels;
}

// One expected match: the level counts from 1, the index and the field from 0, and the place and
// length are in bytes.
struct Found {
    int level, index, field, at, length;
};

} // namespace

// QtTest carries column values through Qt's metatypes. The macro has to stand at global scope,
// outside the unnamed namespace, and before the first use of the type as a column.
Q_DECLARE_METATYPE(SearchScope)
Q_DECLARE_METATYPE(std::vector<Found>)

class SearchTests : public QObject {
    Q_OBJECT
private slots:
    void folding_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("folded");
        QTest::newRow("small letters to capitals") << "abc xyz"
                                                   << "ABC XYZ";
        QTest::newRow("marks dropped, small") << "čćšžđ"
                                              << "CCSZD";
        QTest::newRow("marks dropped, capital") << "ČĆŠŽĐ"
                                                << "CCSZD";
        // Only č ć š ž đ lose their marks; these letters change case and keep theirs.
        QTest::newRow("other letters of the code page to their capitals") << "ä ő"
                                                                          << "Ä Ő";
        QTest::newRow("digits and signs as they are") << "2+2=4?"
                                                      << "2+2=4?";
    }
    void folding() {
        QFETCH(QString, text);
        QFETCH(QString, folded);
        const std::string bytes = *toCp1250(text);
        // Turned back to Unicode before comparing, so a failure prints readable letters.
        QCOMPARE(fromCp1250(searchFolded(bytes)), folded);
        // One byte for one byte: a match's place in the folded text is its place in the text.
        QCOMPARE(searchFolded(bytes).size(), bytes.size());
    }

    void matches_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<SearchScope>("scope");
        QTest::addColumn<std::vector<Found>>("found");
        const SearchScope all;
        // Level 0 means all levels, and true limits the find to the question's own text. The
        // default scope above takes all levels and all nine texts.
        const SearchScope questions{0, true};
        // In "Šta je ćevap?" the ć is byte 7, after "Šta", a space, "je" and a space; "cevap" is 5
        // bytes long.
        QTest::newRow("without marks finds the marked")
            << "cevap" << all << std::vector<Found>{{1, 0, 0, 7, 5}};
        QTest::newRow("with marks finds the same")
            << "ĆEVAP" << all << std::vector<Found>{{1, 0, 0, 7, 5}};
        // Level 2 has no "je" in its questions, so the list goes from level 1 to level 3.
        QTest::newRow("anywhere, in every level") << "je" << questions
                                                  << std::vector<Found>{{1, 0, 0, 4, 2},
                                                                        {1, 1, 0, 3, 2},
                                                                        {3, 0, 0, 4, 2},
                                                                        {4, 0, 0, 7, 2},
                                                                        {4, 1, 0, 7, 2}};
        QTest::newRow("an answer, all nine texts")
            << "andric" << all << std::vector<Found>{{1, 1, 1, 0, 6}};
        QTest::newRow("an answer, the question only")
            << "andric" << questions << std::vector<Found>{};
        QTest::newRow("a wrong answer") << "dunav" << all << std::vector<Found>{{2, 0, 2, 0, 5}};
        QTest::newRow("a category") << "geograf" << all << std::vector<Found>{{3, 0, 8, 0, 7}};
        QTest::newRow("marked letters side by side")
            << "caca" << all << std::vector<Found>{{3, 0, 0, 7, 4}};
        // The answer "jelo" also holds "je", yet its question is listed once, with field 0, so the
        // list equals the one for questions only.
        QTest::newRow("one question once, at its first text (\"jelo\" too)")
            << "je" << all
            << std::vector<Found>{{1, 0, 0, 4, 2},
                                  {1, 1, 0, 3, 2},
                                  {3, 0, 0, 4, 2},
                                  {4, 0, 0, 7, 2},
                                  {4, 1, 0, 7, 2}};
        QTest::newRow("d finds đ") << "dak" << all << std::vector<Found>{{2, 1, 0, 0, 3}};
        QTest::newRow("one level") << "koliko" << SearchScope{4, false}
                                   << std::vector<Found>{{4, 0, 0, 0, 6}, {4, 1, 0, 0, 6}};
        QTest::newRow("another level") << "koliko" << SearchScope{2, false} << std::vector<Found>{};
        // "Koliko je " takes bytes 0 to 9, so "2+2" starts at 10.
        QTest::newRow("numbers and signs") << "2+2" << all << std::vector<Found>{{4, 0, 0, 10, 3}};
        QTest::newRow("an empty text finds nothing") << "" << all << std::vector<Found>{};
        QTest::newRow("longer than any text finds nothing")
            << QString(300, QLatin1Char('a')) << all << std::vector<Found>{};
        // The text is as long as the question, 13 bytes, so a match may end on the last byte.
        QTest::newRow("a whole question")
            << "gde je cacak?" << all << std::vector<Found>{{3, 0, 0, 0, 13}};
        // At 14 bytes it is longer than the question, and a match may not run on into the answer.
        QTest::newRow("one letter more than the question")
            << "gde je cacak??" << all << std::vector<Found>{};
    }
    void matches() {
        QFETCH(QString, text);
        QFETCH(SearchScope, scope);
        QFETCH(std::vector<Found>, found);
        const std::string bytes = *toCp1250(text);

        Database db;
        Fill(db, Sample());
        const SearchResult inLists = findQuestions(db, bytes, scope);
        // The same questions in a file's bytes, read as the checker reads them.
        const std::string image = Encode(Sample());
        // The reader takes the bytes as a shared buffer with its size, so the image is copied out
        // of the string.
        auto owned = std::shared_ptr<unsigned char[]>(new unsigned char[image.size()]);
        std::memcpy(owned.get(), image.data(), image.size());
        ReadDatabase loaded(owned, image.size());
        // Checked before the find, so a sample that does not read without findings fails here and
        // not as a difference in matches.
        QVERIFY(loaded.findings().empty());
        const SearchResult inFile = findQuestions(loaded, bytes, scope);

        for (const SearchResult* r : {&inLists, &inFile}) {
            QCOMPARE(r->count, int(found.size()));
            // A failed QCOMPARE leaves the test, so this also keeps the loop below from indexing
            // past the end of the matches.
            QCOMPARE(r->matches.size(), found.size());
            for (size_t i = 0; i < found.size(); ++i) {
                const SearchMatch& m = r->matches[i];
                const Found& f = found[i];
                QCOMPARE(m.level, f.level);
                QCOMPARE(m.index, f.index);
                QCOMPARE(m.field, f.field);
                QCOMPARE(m.at, f.at);
                QCOMPARE(m.length, f.length);
            }
        }
    }

    // The first ones listed, all of them counted.
    void keepsTheFirstCountsAll() {
        Database db;
        Fill(db, Sample());
        const SearchResult r = findQuestions(db, "e", SearchScope{}, 2);
        QCOMPARE(r.matches.size(), size_t(2));
        QCOMPARE(r.matches[0].level, 1);
        QCOMPARE(r.matches[1].index, 1);
        // Six of the seven questions hold an "e"; "Đak prvak?" with its answer "da" does not. The
        // limit of 2 shortens the list and not the count.
        QCOMPARE(r.count, 6);
    }

    // A pass long enough to go on two threads gives what one gives: every match, in order, the
    // first ones listed and all of them counted, the halves split inside a level.
    void longPassOnTwoThreads() {
        Database db;
        Levels levels(4);
        for (int i = 0; i < 9000; ++i)
            for (size_t l : {size_t{0}, size_t{2}})
                levels[l].push_back(W(i % 7 == 0 ? "Gde je Čačak?" : "Koji grad?", "x"));
        Fill(db, levels);
        // Worked out from the fill and not from another find. Every seventh question matches, 0 to
        // 8995, which makes 1286 in each of levels 1 and 3 and 2572 in all. The fill alternates
        // between the levels, but matches come level by level.
        std::vector<SearchMatch> expected;
        for (int level : {1, 3})
            for (int i = 0; i < 9000; i += 7)
                expected.push_back({level, i, 0, 7, 3});
        const SearchResult all = findQuestions(db, "cac", SearchScope{});
        QCOMPARE(all.count, int(expected.size()));
        QVERIFY(all.matches == expected);
        // The limit falls inside level 3: 1286 matches from level 1 and the first 214 of level 3.
        const SearchResult first = findQuestions(db, "cac", SearchScope{}, 1500);
        QCOMPARE(first.count, int(expected.size()));
        // Compares only as many matches as the result holds, so a list too short would pass; the
        // size check after it rules that out.
        QVERIFY(std::equal(first.matches.begin(), first.matches.end(), expected.begin()));
        QCOMPARE(first.matches.size(), size_t(1500));
        const SearchResult one = findQuestions(db, "cac", SearchScope{3, true});
        // Level 3's matches are the second half of the expected ones, from entry 1286 on. Limiting
        // the find to questions loses none, as the answers are all "x".
        QVERIFY(std::equal(one.matches.begin(), one.matches.end(),
                           expected.begin() + static_cast<std::ptrdiff_t>(expected.size() / 2)));
        QCOMPARE(one.count, int(expected.size() / 2));
    }
};

QTEST_GUILESS_MAIN(SearchTests)
#include "search_tests.moc"
