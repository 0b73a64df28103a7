// proveri --pravopis: the spelling of every question of a database, each distinct word asked
// once. See pravopis.h.
#include "pravopis.h"

#include "catalogue/catalogue.h"
#include "catalogue/spellingwords.h"
#include "core/checks.h"
#include "core/collation.h"
#include "format/cp1250.h"
#include "format/parallel.h"

#include <QFileInfo>
#include <QJsonObject>

#include <ostream>
#include <unordered_map>
#include <unordered_set>

namespace {

// The texts a writer types: the question, the answer and the six wrong ones.
constexpr int kTypedFields = 8;

// Calls f(level, row from 0, field, text) for questions [from, to) of the database, counted level
// after level.
template <class F> void forEachText(Database& db, size_t from, size_t to, F&& f) {
    size_t first = 0;
    for (int level = 1; level <= LevelCount; ++level) {
        const size_t count = size_t(db.count(level));
        const size_t begin = std::max(from, first), end = std::min(to, first + count);
        for (size_t i = begin; i < end; ++i) {
            const Question& q = *db.list(level).at(int(i - first));
            for (int field = 0; field < kTypedFields; ++field)
                f(level, int(i - first), field, q.field(field));
        }
        first += count;
    }
}

size_t questionCount(Database& db) {
    size_t n = 0;
    for (int level = 1; level <= LevelCount; ++level)
        n += size_t(db.count(level));
    return n;
}

} // namespace

DatabaseWords collectWords(Database& db) {
    DatabaseWords words;
    forEachText(db, 0, questionCount(db), [&words](int, int, int, std::string_view text) {
        forEachCheckedWord(text, [&words](std::string_view word) { words.insert(word); });
    });
    return words;
}

std::vector<SpellingFinding> checkSpelling(Database& db, const SpellChecker& checker,
                                           int suggestions) {
    return checkSpelling(
        db, [&checker] { return &checker; }, suggestions);
}

std::vector<SpellingFinding>
checkSpelling(Database& db, const std::function<const SpellChecker*()>& ready, int suggestions) {
    return checkSpelling(db, collectWords(db), ready, suggestions);
}

std::vector<SpellingFinding> checkSpelling(Database& db, const DatabaseWords& words,
                                           const std::function<const SpellChecker*()>& ready,
                                           int suggestions) {
    std::vector<SpellingFinding> out;
    const size_t total = questionCount(db);
    const SpellChecker* checker = ready();
    if (!checker || !checker->hasDictionary())
        return out;

    // Each asked once; the suggestions made once for each unknown one.
    std::unordered_map<std::string_view, QStringList> unknown;
    for (std::string_view word : words)
        if (!checker->knows(fromCp1250(word)))
            unknown.emplace(word, QStringList());
    if (unknown.empty())
        return out;
    if (unknown.size() <= MostWordsWithSuggestions)
        for (auto& [word, offered] : unknown)
            offered = checker->suggestions(fromCp1250(word), suggestions);

    // Where they stand, in the order of the database.
    forEachText(db, 0, total, [&](int level, int row, int field, std::string_view text) {
        forEachCheckedWord(text, [&](std::string_view word) {
            const auto it = unknown.find(word);
            if (it != unknown.end())
                out.push_back({level, row + 1, field, std::string(word), it->second});
        });
    });
    return out;
}

SpellingPass::SpellingPass(bool wanted, const QString& databasePath) : m_wanted(wanted) {
    if (!wanted)
        return;
    if (databasePath != QLatin1String("-"))
        m_wordList = userWordListPath(QFileInfo(databasePath).absolutePath());
    // Opened while the database is read, checked and its words collected: the dictionary takes
    // about as long to open as all of that, and a run as a program on the full database of
    // everyday words ends a third sooner for it (267 ms against 412).
    m_opening = std::make_unique<SecondThread>([this] {
        m_checker = std::make_unique<SpellChecker>(openUserDictionary(), UserWords(m_wordList));
    });
    if (!m_opening->running())
        m_checker = std::make_unique<SpellChecker>(openUserDictionary(), UserWords(m_wordList));
}

SpellingPass::~SpellingPass() = default;

void SpellingPass::collect(Database& db) {
    if (m_wanted)
        m_words = collectWords(db);
}

bool SpellingPass::check(Database& db, std::ostream& err) {
    if (!m_wanted)
        return true;
    // The words are collected while the dictionary is still being opened.
    if (!m_words)
        collect(db);
    m_findings = checkSpelling(db, *m_words, [this] {
        m_opening->join();
        return m_checker.get();
    });
    if (!m_checker->hasDictionary()) {
        err << catalogue::spellingNotChecked(dictionaryName(collationLocale())) << "\n";
        return false;
    }
    std::unordered_set<std::string_view> distinct;
    for (const SpellingFinding& f : m_findings)
        distinct.insert(f.word);
    if (distinct.size() > MostWordsWithSuggestions)
        err << catalogue::tooManyUnknownWords(distinct.size(), MostWordsWithSuggestions) << "\n";
    return true;
}

void SpellingPass::writeText(std::ostream& out) const {
    std::string line;
    for (const SpellingFinding& f : m_findings) {
        line.clear();
        line += "nivo ";
        line += levelName(f.level);
        line += ", pitanje ";
        line += std::to_string(f.row);
        line += ", ";
        line += catalogue::fieldName(f.field);
        line += ": ";
        catalogue::describeUnknownWordInto(line, f.word, f.suggestions);
        line += '\n';
        out << line;
    }
}

QJsonArray SpellingPass::json() const {
    QJsonArray list;
    for (const SpellingFinding& f : m_findings) {
        std::string message;
        catalogue::describeUnknownWordInto(message, f.word, f.suggestions);
        list.append(QJsonObject{{"provera", "pravopis"},
                                {"nivo", f.level},
                                {"pitanje", f.row},
                                {"polje", QString::fromLatin1(catalogue::fieldName(f.field))},
                                {"rec", fromCp1250(f.word)},
                                {"predlozi", QJsonArray::fromStringList(f.suggestions)},
                                {"poruka", QString::fromStdString(message)}});
    }
    return list;
}
