// The list's sort puts captions in the order of the comparison it stands for (QCollator under the
// default locale, case ignored), also where it collates only the first bytes of their keys.
#include "core/collation.h"
#include "format/cp1250.h"

#include <QCollator>
#include <QLocale>

#include "support/qtest_std.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string W(const char* utf8) {
    return *toCp1250(QString::fromUtf8(utf8));
}

// Captions where a collator that is not the one the comparison uses goes wrong: case, the
// letters of Serbian Latin (dž, lj and nj are letters of their own there), accents, blanks and
// punctuation, digits, bytes that collate as nothing, and long texts that differ only at the end.
std::vector<std::string> Tricky() {
    std::vector<std::string> t;
    for (const char* s :
         {"",       "a",      "A",      "abc",      "ABC",    "Abc",    "abd",    "čaša",
          "Čaša",   "ćup",    "cup",    "Cup",      "džak",   "dzak",   "Džak",   "dak",
          "đak",    "Đak",    "ljubav", "lubenica", "Ljubav", "njiva",  "nos",    "Njiva",
          "šuma",   "Šuma",   "sat",    "žaba",     "zec",    "Žaba",   "éclair", "eclair",
          "Eclair", "a b",    "a-b",    "ab",       "a.b",    "1",      "10",     "2",
          "Ko je?", "Ko je!", "ko je?", "Koja",     "KOLIKO", "koliko", "Kolika"})
        t.push_back(W(s));
    t.push_back(std::string("\x01") + "abc"); // a control character collates as nothing
    t.push_back(W("ab") + "\xAD" + W("c"));   // nor does the soft hyphen
    const std::string head = W("Koliko je visoka najviša planina u Srbiji i kako se ona zove ");
    std::string longText;
    while (longText.size() < 240)
        longText += head;
    longText.resize(240);
    for (const char* tail : {"aaa", "AAA", "aab", "čaa", "caa", "ćaa", "zzz", "", "a"})
        t.push_back(longText + W(tail));
    return t;
}

// Many captions over a small alphabet of tricky characters, with long shared beginnings: every
// part of the sort (the keys' first bytes, the comparisons where they are equal) gets work, and
// there are enough of them for the sort to share the work between two threads, with runs of equal
// key bytes across the middle.
std::vector<std::string> Generated() {
    const std::vector<std::string> alphabet = {W("a"), W("A"),  W("č"),  W("Č"), W("ć"),  W("c"),
                                               W("d"), W("ž"),  W("dž"), W("l"), W("lj"), W("j"),
                                               W("n"), W("nj"), W("é"),  W("e"), W(" "),  W("-"),
                                               W("1"), W("9"),  W("š"),  W("Š"), W("s")};
    const std::vector<std::string> beginnings = {"", W("Koliko je "), W("koliko je "),
                                                 W("Koja reka protiče kroz grad "),
                                                 std::string(100, 'x')};
    uint64_t s = 0x9E3779B97F4A7C15u;
    const auto next = [&s](size_t n) {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return static_cast<size_t>(s % n);
    };
    std::vector<std::string> out;
    for (int i = 0; i < 6000; ++i) {
        std::string t = beginnings[next(beginnings.size())];
        const size_t length = next(12);
        for (size_t k = 0; k < length; ++k)
            t += alphabet[next(alphabet.size())];
        if (t.empty())
            t = W("a"); // the comparison puts an empty text first even before one that
                        // collates as nothing; the table has the empty text already
        out.push_back(t);
    }
    return out;
}

// The user's locale for the length of a test: the collator follows the default locale.
class LocaleScope {
public:
    explicit LocaleScope(const QString& name) { QLocale::setDefault(QLocale(name)); }
    ~LocaleScope() { QLocale::setDefault(m_previous); }
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;

private:
    QLocale m_previous;
};

// Every test runs in each of these locales.
void AddLocales() {
    QTest::addColumn<QString>("locale");
    for (const char* name : {"sr_Latn_RS", "hr_HR", "en_US", "de_DE", "sr_RS", "C"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// Every caption in the order given compares before or equal to the next one, and the order holds
// each caption once.
void ExpectOrdered(const std::vector<std::string>& texts) {
    const TextCollator collator;
    std::vector<std::string_view> views(texts.begin(), texts.end());
    const std::vector<int> order = collator.order(views);
    QCOMPARE_EQ(order.size(), texts.size());
    std::vector<bool> seen(texts.size());
    for (int i : order) {
        QCOMPARE_GE(i, 0);
        QCOMPARE_LT(static_cast<size_t>(i), texts.size());
        {
            const TestTrace trace1(testsupport::TraceText() << i);
            QVERIFY(!(seen[static_cast<size_t>(i)]));
        }
        seen[static_cast<size_t>(i)] = true;
    }
    for (size_t k = 0; k + 1 < order.size(); ++k) {
        const QString a = fromCp1250(texts[static_cast<size_t>(order[k])]);
        const QString b = fromCp1250(texts[static_cast<size_t>(order[k + 1])]);
        {
            const TestTrace trace2(testsupport::TraceText()
                                   << "position " << k << ": \"" << a.toStdString()
                                   << "\" before \"" << b.toStdString() << "\"");
            QCOMPARE_LE(collator.compare(a, b), 0);
        }
    }
}

} // namespace

class CollationOrderTests : public QObject {
    Q_OBJECT

private slots:
    void trickyCaptionsComeInTheComparisonsOrder_data() { AddLocales(); }
    void trickyCaptionsComeInTheComparisonsOrder() {
        QFETCH(QString, locale);
        const LocaleScope scope(locale);
        ExpectOrdered(Tricky());
    }

    void manyCaptionsWithLongSharedBeginnings_data() { AddLocales(); }
    void manyCaptionsWithLongSharedBeginnings() {
        QFETCH(QString, locale);
        const LocaleScope scope(locale);
        std::vector<std::string> texts = Generated();
        for (const std::string& t : Tricky())
            if (!t.empty())
                texts.push_back(t);
        ExpectOrdered(texts);
    }

    void caseDoesNotOrder_data() { AddLocales(); }
    void caseDoesNotOrder() {
        QFETCH(QString, locale);
        const LocaleScope scope(locale);
        const TextCollator collator;
        QCOMPARE_EQ(collator.compare(QStringLiteral("Koliko"), QStringLiteral("kOLIKO")), 0);
        QCOMPARE_EQ(collator.compare(QString::fromUtf8("čaša"), QString::fromUtf8("ČAŠA")), 0);
        // Captions that differ only in case end up side by side.
        const std::vector<std::string> texts = {W("b"), W("ČAŠA"), W("a"), W("čaša"), W("c")};
        std::vector<std::string_view> views(texts.begin(), texts.end());
        const std::vector<int> order = collator.order(views);
        const auto at = [&](int index) {
            return static_cast<int>(std::find(order.begin(), order.end(), index) - order.begin());
        };
        QCOMPARE_EQ(std::abs(at(1) - at(3)), 1);
    }

    // Under the C locale the sort orders bytes through a table rather than through QCollator's
    // keys; the order must be the keys' own, to the place of every text: every byte alone, before
    // and after a letter, equal texts (kept as given), texts that begin alike past the table's
    // first bytes, and NUL bytes, after which QCollator's keys see nothing.
    void orderUnderCIsTheKeysOwn() {
        const LocaleScope scope(QStringLiteral("C"));
        std::vector<std::string> texts;
        for (int b = 0; b < 256; ++b) {
            const std::string byte(1, static_cast<char>(b));
            for (const std::string& t : {byte, byte + "a", "a" + byte, std::string(20, 'K') + byte,
                                         std::string(20, 'k') + byte + "z"})
                texts.push_back(t);
        }
        for (const std::string& t : Tricky())
            texts.push_back(t);
        for (const std::string& t : Generated())
            texts.push_back(t);
        texts.push_back(std::string("ab\0zz", 5));
        texts.push_back(std::string("ab\0aa", 5));
        texts.push_back("ab");
        texts.push_back("");
        texts.push_back("");

        QCollator keys{QLocale::c()};
        keys.setCaseSensitivity(Qt::CaseInsensitive);
        std::vector<std::pair<QCollatorSortKey, int>> keyed;
        for (size_t i = 0; i < texts.size(); ++i)
            keyed.emplace_back(keys.sortKey(fromCp1250(texts[i]).toCaseFolded()), int(i));
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
        std::vector<int> expected;
        for (const auto& k : keyed)
            expected.push_back(k.second);

        const std::vector<std::string_view> views(texts.begin(), texts.end());
        QCOMPARE_EQ(TextCollator().order(views), expected);
    }
};

QTEST_GUILESS_MAIN(CollationOrderTests)
#include "collation_tests.moc"
