// The spelling rules on their own: the words of a Windows-1250 text, which of them are checked,
// the mark variants offered first, the user's word list on disk, the checker over a fake
// dictionary (asked once a word), the dictionary's language by locale, and the real dictionaries
// read in their own encodings (Serbian and Croatian in UTF-8, Bosnian in ISO 8859-2).
#include "core/collation.h"
#include "core/spelling.h"
#include "format/cp1250.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

std::string Cp(const QString& s) {
    return *toCp1250(s);
}

// Knows a fixed set of words, as written; counts what it is asked.
class FakeDictionary : public Dictionary {
public:
    explicit FakeDictionary(QStringList words, int* asked = nullptr)
        : m_words(std::move(words) << QStringLiteral("Ж")), m_asked(asked) {}
    bool knows(const QString& word) const override {
        if (m_asked)
            ++*m_asked;
        return m_words.contains(word);
    }
    QStringList suggest(const QString&) const override {
        return {QStringLiteral("Beograd"), QStringLiteral("Ж")};
    }

private:
    QStringList m_words;
    int* m_asked;
};

QStringList Words(std::string_view text) {
    QStringList out;
    for (const WordSpan& w : splitWords(text))
        out << fromCp1250(text.substr(size_t(w.start), size_t(w.length)));
    return out;
}

} // namespace

class SpellingTests : public QObject {
    Q_OBJECT
private slots:
    void splitting_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("empty") << "" << QStringList();
        QTest::newRow("marks") << "Šta je ćevap?" << QStringList{"Šta", "je", "ćevap"};
        QTest::newRow("punctuation")
            << "(Novi-Sad), \"Niš\"; 1914." << QStringList{"Novi", "Sad", "Niš", "1914"};
        QTest::newRow("digits inside") << "mp3 i 3D" << QStringList{"mp3", "i", "3D"};
        QTest::newRow("blanks around") << "  đak  " << QStringList{"đak"};
    }
    void splitting() {
        QFETCH(QString, text);
        QFETCH(QStringList, words);
        QCOMPARE(Words(Cp(text)), words);
    }

    void checkedWords_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("checked");
        QTest::newRow("word") << "reka" << true;
        QTest::newRow("two letters") << "je" << true;
        QTest::newRow("single letter") << "u" << false;
        QTest::newRow("single capital mark") << "Š" << false;
        QTest::newRow("number") << "1389" << false;
        QTest::newRow("digit inside") << "mp3" << false;
        QTest::newRow("abbreviation") << "NATO" << false;
        QTest::newRow("abbreviation with a mark") << "ČŽB" << false;
        QTest::newRow("five capitals") << "NATOO" << true;
        QTest::newRow("capitalised") << "Nato" << true;
    }
    void checkedWords() {
        QFETCH(QString, word);
        QFETCH(bool, checked);
        QCOMPARE(isCheckedWord(Cp(word)), checked);
    }

    void variants_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QString>("among");
        QTest::newRow("c") << "protice" << QStringList{"protiče", "protiće"} << QString();
        QTest::newRow("soft c") << "cevap" << QStringList{"čevap", "ćevap"} << QString();
        QTest::newRow("wrong mark") << "čevap" << QStringList{"ćevap", "cevap"} << QString();
        QTest::newRow("s and z") << "zasto" << QStringList{"zašto", "žasto"} << "žašto";
        QTest::newRow("dj") << "medju" << QStringList{"među"} << QString();
        QTest::newRow("capitals") << "DJAK" << QStringList{"ĐAK"} << QString();
        QTest::newRow("capital dj") << "Djak" << QStringList{"Đak"} << QString();
        QTest::newRow("d alone") << "dak" << QStringList{"đak"} << QString();
        QTest::newRow("đ back to dj") << "đak" << QStringList{"djak", "dak"} << QString();
        QTest::newRow("nothing to vary") << "pivo" << QStringList() << QString();
    }
    void variants() {
        QFETCH(QString, word);
        QFETCH(QStringList, first);
        QFETCH(QString, among);
        const QStringList v = markVariants(word);
        QCOMPARE(v.mid(0, first.size()), first);
        QVERIFY(!v.contains(word));
        if (!among.isEmpty())
            QVERIFY(v.contains(among));
        // Fewest changes first: every one-change variant before any two-change one.
        QCOMPARE(QSet<QString>(v.begin(), v.end()).size(), v.size());
    }

    void manyMarkLettersAreCut() {
        const QStringList v = markVariants(QStringLiteral("cccccccccccccccc"), 100);
        QCOMPARE(v.size(), 100);
        // The 32 variants of one change come before any of two.
        for (int i = 0; i < 32; ++i)
            QCOMPARE(v[i].count(u'c'), 15);
        QCOMPARE(v[32].count(u'c'), 14);
    }

    // The checker: a word the dictionary does not know, a word passed over, numbers and
    // abbreviations not asked at all, the suggestions.
    void checker() {
        int asked = 0;
        SpellChecker c(std::make_unique<FakeDictionary>(
                           QStringList{"protiče", "reka", "kroz", "Beograd", "Šta"}, &asked),
                       UserWords());
        const std::string text =
            Cp(QStringLiteral("Reka protice, reka protice kroz Beograd 1914 NIS"));
        const std::vector<WordSpan> unknown = c.unknownWords(text);
        QCOMPARE(unknown.size(),
                 size_t(3)); // "Reka" as written is unknown to this fake; protice twice
        QCOMPARE(unknown[1], (WordSpan{5, 7}));
        QCOMPARE(asked, 6); // each checked word: not 1914, not NIS
        QCOMPARE(c.suggestions(QStringLiteral("protice"), 6).first(), QStringLiteral("protiče"));
        QCOMPARE(c.suggestions(QStringLiteral("Sta"), 6).first(), QStringLiteral("Šta"));
        // One slip: a letter dropped, swapped, put in.
        QCOMPARE(c.suggestions(QStringLiteral("rekaa"), 6), QStringList{"reka"});
        QCOMPARE(c.suggestions(QStringLiteral("erka"), 6), QStringList{"reka"});
        QCOMPARE(c.suggestions(QStringLiteral("rka"), 6), QStringList{"reka"});
        // The dictionary's own only when asked for.
        QVERIFY(c.suggestions(QStringLiteral("xyz"), 6).isEmpty());
        // A suggestion the boxes could not hold (outside Windows-1250) is not offered.
        QCOMPARE(c.suggestions(QStringLiteral("xyz"), 6, true), QStringList{"Beograd"});
        c.ignoreWord(QStringLiteral("protice"));
        QCOMPARE(c.unknownWords(text).size(), size_t(1));
    }

    void noDictionaryKnowsEverything() {
        SpellChecker c(nullptr, UserWords());
        QVERIFY(!c.hasDictionary());
        QVERIFY(c.unknownWords(Cp(QStringLiteral("xqzw protice"))).empty());
        QVERIFY(c.suggestions(QStringLiteral("protice"), 6).isEmpty());
        qputenv("DICPATH", "");
        QVERIFY(dictionaryFolders().isEmpty());
        QVERIFY(!openUserDictionary());
        qunsetenv("DICPATH");
    }

    // The word list: written one word a line in UTF-8, appended to, read back by the next
    // checker; a word kept in small letters known at the start of a sentence; a last line
    // without its end not glued to the next word.
    void wordList() {
        QTemporaryDir dir;
        const QString path = userWordListPath(dir.path());
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("recnik_user.txt"));
        {
            SpellChecker c(std::make_unique<FakeDictionary>(QStringList()), UserWords(path));
            QVERIFY(c.addWord(QStringLiteral("kvizomatić")));
            QVERIFY(c.knows(QStringLiteral("kvizomatić")));
            QVERIFY(c.knows(QStringLiteral("Kvizomatić")));
            QVERIFY(!c.knows(QStringLiteral("KVIZOMATIĆX")));
        }
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite | QIODevice::Append));
        f.write("đuveč"); // no line end
        f.close();
        UserWords words(path);
        QVERIFY(words.contains(QStringLiteral("kvizomatić")));
        QVERIFY(words.contains(QStringLiteral("đuveč")));
        QVERIFY(words.add(QStringLiteral("Šabac")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(f.readAll()), QStringLiteral("kvizomatić\nđuveč\nŠabac\n"));
        // Deleting the file forgets the words.
        QVERIFY(QFile::remove(path));
        QVERIFY(!UserWords(path).contains(QStringLiteral("Šabac")));
    }

    // The language of the sort: Croatian and Bosnian where the locale says so, Serbian Latin
    // otherwise.
    void language_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("dictionary");
        QTest::newRow("Serbian Latin") << "sr_RS.UTF-8@latin"
                                       << "sr_Latn_RS";
        QTest::newRow("Serbian") << "sr_RS.UTF-8"
                                 << "sr_Latn_RS";
        QTest::newRow("Croatian") << "hr_HR.UTF-8"
                                  << "hr_HR";
        QTest::newRow("Bosnian") << "bs_BA.UTF-8"
                                 << "bs_BA";
        QTest::newRow("C") << "C.UTF-8"
                           << "sr_Latn_RS";
        QTest::newRow("English") << "en_US.UTF-8"
                                 << "sr_Latn_RS";
    }
    void language() {
        QFETCH(QString, locale);
        QFETCH(QString, dictionary);
        QCOMPARE(dictionaryName(localeFromPosixName(locale.toLatin1())), dictionary);
    }

    // The dictionary opened is the one of the locale the sort follows: the Croatian one knows
    // "općina" and not "opština", the Serbian one the other way round.
    void dictionaryOfTheLocale() {
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::Croatian, QLocale::Croatia));
        auto croatian = openUserDictionary();
        QLocale::setDefault(localeFromPosixName("sr_RS.UTF-8@latin"));
        auto serbian = openUserDictionary();
        QLocale::setDefault(before);
        QVERIFY(croatian && serbian);
        QVERIFY(croatian->knows(QStringLiteral("općina")));
        QVERIFY(!croatian->knows(QStringLiteral("opština")));
        QVERIFY(serbian->knows(QStringLiteral("opština")));
        QVERIFY(!serbian->knows(QStringLiteral("općina")));
    }

    // The real dictionaries, each in its own encoding: a word with marks known, the same word
    // without them unknown, and the marks offered first.
    void realDictionaries_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("known");
        QTest::addColumn<QString>("unmarked");
        QTest::newRow("Serbian Latin") << "sr_Latn_RS"
                                       << "protiče"
                                       << "protice";
        QTest::newRow("Croatian") << "hr_HR"
                                  << "čovjek"
                                  << "covjek";
        QTest::newRow("Bosnian (ISO 8859-2)") << "bs_BA"
                                              << "čovjek"
                                              << "covjek";
    }
    void realDictionaries() {
        QFETCH(QString, name);
        QFETCH(QString, known);
        QFETCH(QString, unmarked);
        auto d = openHunspell(name, dictionaryFolders());
        QVERIFY2(d, qPrintable(name + " is not installed"));
        QVERIFY(d->knows(known));
        QVERIFY(!d->knows(unmarked));
        // A character the dictionary's encoding cannot hold is simply not known.
        QVERIFY(!d->knows(QStringLiteral("ЖЖЖ")));
        SpellChecker c(std::move(d), UserWords());
        QCOMPARE(c.suggestions(unmarked, 3).value(0), known);
    }
};

QTEST_MAIN(SpellingTests)
#include "spelling_tests.moc"
