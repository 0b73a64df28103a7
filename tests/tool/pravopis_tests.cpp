// proveri --pravopis as a user runs it: the unknown words of every typed text by level, question
// and field with the marks offered first, in text and JSON, the exit codes, the word list beside
// the database honoured, a machine without a dictionary; and the pass itself over a database
// of 40,000 questions, each distinct word asked of the dictionary once. Every run through the
// command opens the dictionary on a second thread (label threads).
#include "support/dbimage.h"
#include "support/readdatabase.h"

#include "core/checks.h"
#include "format/cp1250.h"
#include "tools/kvizomat-tool/pravopis.h"
#include "tools/kvizomat-tool/tool.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <sstream>

namespace {

struct Run {
    int rc = -1;
    std::string out;
    std::string err;
};

Run run(const QStringList& args) {
    std::ostringstream out, err;
    Run r;
    r.rc = runTool(args, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

std::string Cp(const char* utf8) {
    return *toCp1250(QString::fromUtf8(utf8));
}

// A question that passes every other check.
QuestionTexts Clean(const char* question, const char* answer, const char* w1 = "Dunav",
                    const char* w2 = "Morava", const char* w3 = "Tisa") {
    return {Cp(question), Cp(answer), Cp(w1), Cp(w2), Cp(w3), "", "", "", "Geografija"};
}

std::string SampleImage() {
    return DatabaseImage({LevelTexts{Clean("Koja reka protiče kroz Beograd?", "Sava"),
                                     Clean("Koja reka protice kroz Novi Sad?", "Dunav", "Sava")},
                          LevelTexts{},
                          LevelTexts{Clean("Šta je ćevap?", "jelo", "Cacak", "grad", "NATO 1914")},
                          LevelTexts{}});
}

// Knows a fixed set of words; counts what it is asked. Asked from one thread at a time.
class CountingDictionary : public Dictionary {
public:
    CountingDictionary(QStringList words, int& asked) : m_words(std::move(words)), m_asked(asked) {}
    bool knows(const QString& word) const override {
        ++m_asked;
        return m_words.contains(word);
    }
    QStringList suggest(const QString&) const override { return {}; }

private:
    QStringList m_words;
    int& m_asked;
};

} // namespace

class PravopisTests : public QObject {
    Q_OBJECT
private slots:
    void init() { QVERIFY(m_dir.isValid()); }

    void textReport() {
        const QString db = m_dir.filePath(QStringLiteral("pitanja_user.dat"));
        WriteFile(db.toStdString(), SampleImage());
        // Without --pravopis the database is clean.
        QCOMPARE(run({"proveri", db}).rc, int(ExitOk));
        const Run r = run({"proveri", db, "--pravopis"});
        QCOMPARE(r.rc, int(ExitProblems));
        QCOMPARE(QString::fromStdString(r.out),
                 QStringLiteral(
                     "nivo I, pitanje 2, pitanje: nepoznata rec \"protice\" (predlozi: protiče, "
                     "projice, protine)\n"
                     "nivo III, pitanje 1, netacan 1: nepoznata rec \"Cacak\" (predlozi: Čačak, "
                     "Caca)\n"
                     "Nadjeno: 2.\n"));
        QCOMPARE(r.err, std::string());
    }

    void jsonReport() {
        const QString db = m_dir.filePath(QStringLiteral("pitanja_user.dat"));
        WriteFile(db.toStdString(), SampleImage());
        const Run r = run({"proveri", db, "--pravopis", "--json"});
        QCOMPARE(r.rc, int(ExitProblems));
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
        QCOMPARE(o["nalazi"].toArray().size(), 0);
        const QJsonArray spelling = o["pravopis"].toArray();
        QCOMPARE(spelling.size(), 2);
        const QJsonObject first = spelling[0].toObject();
        QCOMPARE(first["nivo"].toInt(), 1);
        QCOMPARE(first["pitanje"].toInt(), 2);
        QCOMPARE(first["polje"].toString(), QStringLiteral("pitanje"));
        QCOMPARE(first["rec"].toString(), QStringLiteral("protice"));
        QCOMPARE(first["predlozi"].toArray().first().toString(), QStringLiteral("protiče"));
        QCOMPARE(spelling[1].toObject()["polje"].toString(), QStringLiteral("netacan 1"));
        // Without the option there is no such part.
        const Run plain = run({"proveri", db, "--json"});
        QVERIFY(!QJsonDocument::fromJson(QByteArray::fromStdString(plain.out))
                     .object()
                     .contains(QStringLiteral("pravopis")));
    }

    // The words the user added in the dialog are known to proveri: the list beside the database.
    void wordListHonoured() {
        const QString db = m_dir.filePath(QStringLiteral("pitanja_user.dat"));
        WriteFile(db.toStdString(), SampleImage());
        UserWords words(userWordListPath(m_dir.path()));
        QVERIFY(words.add(QStringLiteral("protice")));
        QVERIFY(words.add(QStringLiteral("Cacak")));
        const Run r = run({"proveri", db, "--pravopis"});
        QCOMPARE(r.rc, int(ExitOk));
        QCOMPARE(r.out, std::string("Nista nije nadjeno: baza je spremna za slanje.\n"));
    }

    // No dictionary installed: said once on the error stream; the other checks as always.
    void withoutDictionary() {
        const QString db = m_dir.filePath(QStringLiteral("pitanja_user.dat"));
        WriteFile(db.toStdString(), SampleImage());
        qputenv("DICPATH", "");
        const Run r = run({"proveri", db, "--pravopis"});
        qunsetenv("DICPATH");
        QCOMPARE(r.rc, int(ExitOk));
        QCOMPARE(r.err, std::string("Pravopis se ne proverava: recnik sr_Latn_RS nije instaliran "
                                    "(paket hunspell-sr, hunspell-hr ili hunspell-bs).\n"));
    }

    // A database of more distinct unknown words than get suggestions: every one is named, none
    // with suggestions, and the error stream says why; one word fewer and they all have theirs.
    void tooManyUnknownWords() {
        const auto noise = [](size_t n) {
            LevelTexts level;
            for (size_t i = 0; i < n; ++i) {
                std::string word = "kvq";
                for (size_t k = i; word.size() < 6; k /= 20)
                    word += "abcdefghijklmnoprstu"[k % 20];
                QuestionTexts q = Clean("Gde je grad?", "Sava");
                q[0] = "Gde je " + word + "?";
                level.push_back(q);
            }
            return DatabaseImage({level, LevelTexts{}, LevelTexts{}, LevelTexts{}});
        };
        const QString db = m_dir.filePath(QStringLiteral("pitanja_user.dat"));
        for (size_t n : {MostWordsWithSuggestions, MostWordsWithSuggestions + 1}) {
            WriteFile(db.toStdString(), noise(n));
            const Run r = run({"proveri", db, "--pravopis", "--json"});
            QCOMPARE(r.rc, int(ExitProblems));
            const QJsonArray found = QJsonDocument::fromJson(QByteArray::fromStdString(r.out))
                                         .object()["pravopis"]
                                         .toArray();
            QCOMPARE(size_t(found.size()), n);
            int suggested = 0;
            for (const QJsonValue v : found)
                suggested += !v.toObject()["predlozi"].toArray().isEmpty();
            if (n > MostWordsWithSuggestions) {
                QCOMPARE(suggested, 0);
                QCOMPARE(r.err, "Nepoznatih reci ima " + std::to_string(n) +
                                    ", vise od 2000: navode se bez predloga.\n");
            } else {
                QVERIFY(suggested > 0);
                QCOMPARE(r.err, std::string());
            }
        }
    }

    void optionOnlyWithProveri() {
        const QString db = m_dir.filePath(QStringLiteral("pitanja_user.dat"));
        WriteFile(db.toStdString(), SampleImage());
        const Run r = run({"statistika", db, "--pravopis"});
        QCOMPARE(r.rc, int(ExitFailure));
        QVERIFY(r.err.find("--pravopis ide samo uz proveri") != std::string::npos);
    }

    // A database of 40,000 questions: each distinct word asked once, however often it is used,
    // and the findings in the order of the database.
    void eachWordAskedOnce() {
        LevelTexts level;
        for (int i = 0; i < 20000; ++i)
            level.push_back(Clean(i % 1000 == 7 ? "Gde je grda?" : "Gde je grad?", "Niš",
                                  i % 5000 == 3 ? "Nis" : "Sava"));
        const std::string image = DatabaseImage({level, LevelTexts{}, LevelTexts{}, level});
        auto bytes = std::shared_ptr<unsigned char[]>(new unsigned char[image.size()]);
        std::memcpy(bytes.get(), image.data(), image.size());
        ReadDatabase db(bytes, image.size());
        int asked = 0;
        SpellChecker checker(
            std::make_unique<CountingDictionary>(
                QStringList{"Gde", "je", "grad", "Niš", "Sava", "Dunav", "Morava", "Tisa"}, asked),
            UserWords());
        const std::vector<SpellingFinding> found = checkSpelling(db, checker);
        // Gde je grad grda Niš Nis Sava Dunav Morava Tisa, and the suggestions for grda and Nis.
        const int distinct = 10;
        QVERIFY2(asked >= distinct && asked < distinct + 2 * 600,
                 qPrintable(QString::number(asked)));
        std::vector<std::pair<int, int>> where;
        for (const SpellingFinding& f : found)
            where.emplace_back(f.level, f.row);
        std::vector<std::pair<int, int>> expected;
        for (int level : {1, 4})
            for (int i = 0; i < 20000; ++i) {
                if (i % 1000 == 7)
                    expected.emplace_back(level, i + 1);
                if (i % 5000 == 3)
                    expected.emplace_back(level, i + 1);
            }
        QCOMPARE(where, expected);
        QCOMPARE(found[0].word, Cp("Nis"));
        QCOMPARE(found[0].field, 2);
        QCOMPARE(found[0].suggestions.value(0), QStringLiteral("Niš"));
        QCOMPARE(found[1].word, std::string("grda"));
        QCOMPARE(found[1].suggestions.value(0), QStringLiteral("grad"));
        QCOMPARE(found[1].field, 0);
    }

    // A database long enough that the command collects its words on a thread of its own beside
    // the checks and the similar pairs: the same spelling findings as the pass run alone, and the
    // same other findings as proveri without the option.
    void wordsCollectedBesideTheChecks() {
        const std::unique_ptr<Dictionary> dictionary = openUserDictionary();
        if (!dictionary)
            QSKIP("no Serbian Latin dictionary (hunspell-sr)");
        LevelTexts level;
        for (int i = 0; i < 3000; ++i)
            level.push_back(Clean(i % 700 == 5 ? "Koja reka protice kroz Novi Sad?"
                                               : "Koja reka protiče kroz Beograd?",
                                  i % 900 == 1 ? "Cacak" : "Sava"));
        level.push_back(Clean("Kroz Beograd protiče koja reka?", "Sava"));
        const std::string image = DatabaseImage({level, LevelTexts{}, level, LevelTexts{}});
        // A folder of its own: no word list beside the database.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString db = dir.filePath(QStringLiteral("pitanja_user.dat"));
        WriteFile(db.toStdString(), image);
        const Run r = run({"proveri", db, "--pravopis", "--json"});
        QCOMPARE(r.rc, int(ExitProblems));
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
        const Run plain = run({"proveri", db, "--json"});
        QCOMPARE(o["nalazi"].toArray(),
                 QJsonDocument::fromJson(QByteArray::fromStdString(plain.out))
                     .object()["nalazi"]
                     .toArray());

        ReadDatabase alone(image);
        SpellChecker checker(openUserDictionary(), UserWords());
        const std::vector<SpellingFinding> expected = checkSpelling(alone, checker);
        const QJsonArray spelling = o["pravopis"].toArray();
        QCOMPARE(spelling.size(), qsizetype(expected.size()));
        QVERIFY(expected.size() >= 2 * (5 + 4)); // protice, Cacak in both levels
        for (qsizetype i = 0; i < spelling.size(); ++i) {
            const QJsonObject f = spelling[i].toObject();
            const SpellingFinding& e = expected[size_t(i)];
            QCOMPARE(f["nivo"].toInt(), e.level);
            QCOMPARE(f["pitanje"].toInt(), e.row);
            QCOMPARE(f["rec"].toString(), fromCp1250(e.word));
        }
    }

private:
    QTemporaryDir m_dir;
};

QTEST_MAIN(PravopisTests)
#include "pravopis_tests.moc"
