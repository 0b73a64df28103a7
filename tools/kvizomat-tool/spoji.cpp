// `kvizomat-tool spoji`: every source read as the checker reads it (a foreign or damaged one
// stops the merge), the target held and written as `uvezi` holds and writes it (through the
// database's own add commands and its all-or-nothing save, refused while the editor holds the file
// or a record of its unsaved changes stands beside it), an exact duplicate (as `proveri` folds)
// left out and counted, a similar one (core/similar.h) taken and listed, and a level that would
// pass 65,535 questions refusing the whole merge before anything is written.
#include "spoji.h"

#include "tool.h"
#include "trazi.h"

#include "catalogue/catalogue.h"
#include "core/checks.h"
#include "core/database.h"
#include "core/similar.h"
#include "format/cp1250.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <memory>
#include <ostream>
#include <unordered_set>
#include <vector>

namespace {

std::string local(const QString& s) {
    return s.toLocal8Bit().toStdString();
}

struct Source {
    QString name;
    LoadedDatabase db;
    std::array<int, LevelCount + 1> taken{};
    std::array<int, LevelCount + 1> same{};
};

// A question taken that is similar to one in the target: where it comes from, where the other
// stands in the merged database.
struct SimilarTaken {
    size_t source;
    int level, row;           // in the source
    int otherLevel, otherRow; // in the merged database
    std::string text, other;
};

} // namespace

int spoji(const QStringList& arguments, std::ostream& out, std::ostream& err, FileOps& ops) {
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption json("json", "izvestaj za programe");
    parser.addOptions({json});
    const auto usage = [&err](const std::string& what) {
        err << "kvizomat-tool: " << what << "\nPomoc: kvizomat-tool --help\n";
        return ExitFailure;
    };
    if (!parser.parse(QStringList{QStringLiteral("kvizomat-tool")} + arguments)) {
        if (!parser.unknownOptionNames().isEmpty())
            return usage("nepoznata opcija " + local(parser.unknownOptionNames().front()));
        return usage("opciji nedostaje vrednost");
    }
    const QStringList args = parser.positionalArguments();
    if (args.size() < 2)
        return usage(args.isEmpty() ? "nedostaje ciljna baza" : "nedostaje baza koja se spaja");

    // Every source first: a merge stops before anything is held or written.
    std::vector<std::unique_ptr<Source>> sources;
    for (qsizetype i = 1; i < args.size(); ++i) {
        auto s = std::make_unique<Source>();
        s->name = args[i];
        std::shared_ptr<const unsigned char[]> image;
        size_t size = 0;
        if (!readDatabaseFile(ops, args[i], image, size, err))
            return ExitFailure;
        const std::vector<Finding> damage = loadDatabase(image, size, s->db);
        if (!damage.empty()) {
            err << "Baza " << local(args[i]) << ": " << catalogue::describe(damage.front(), s->db)
                << ". Nista nije spojeno; proverite je komandom \"kvizomat-tool proveri\".\n";
            return ExitFailure;
        }
        sources.push_back(std::move(s));
    }

    // The target, held from here to the save, as `uvezi` holds it. A target that is missing (or
    // empty) is made only once the merge is known to fit.
    const QString absolute = QFileInfo(args[0]).absoluteFilePath();
    const std::string fileName = QFile::encodeName(absolute).toStdString();
    const bool existed = QFileInfo::exists(absolute) && QFileInfo(absolute).size() > 0;
    Database db;
    const auto open = [&]() {
        const OpenResult opened = db.open(fileName, Database::Reading::AtOnce);
        if (!opened.holdsFile()) {
            if (databaseHeldElsewhere(absolute))
                err << "Baza " << local(absolute)
                    << " je otvorena u drugom programu (verovatno u Kvizomat Editoru). Zatvorite "
                       "ga pa pokusajte ponovo. Nista nije upisano.\n";
            else
                err << "Baza " << local(absolute)
                    << " se ne moze otvoriti za pisanje. Nista nije upisano.\n";
            return false;
        }
        if (opened.outcome == OpenResult::Outcome::Foreign ||
            opened.outcome == OpenResult::Outcome::Damaged) {
            err << catalogue::notice(opened).text
                << " Nista nije upisano; proverite bazu komandom \"kvizomat-tool proveri\".\n";
            return false;
        }
        if (const Notice told = catalogue::notice(opened);
            opened.outcome == OpenResult::Outcome::Created && !told.isEmpty()) {
            err << told.text << "\n";
            return false;
        }
        return true;
    };
    if (existed) {
        if (!open())
            return ExitFailure;
        std::string since, record;
        // Writing the file now would leave the editor's record of unsaved changes behind it.
        if (editorHasUnsavedChanges(absolute, since, record)) {
            err << "Baza " << local(absolute) << " ima nesacuvane izmene iz urednika od " << since
                << " (zapisane su u " << record
                << "). Otvorite bazu u uredniku, sacuvajte ili odbacite izmene pa pokusajte "
                   "ponovo. Nista nije upisano.\n";
            return ExitFailure;
        }
    }

    // What is taken: every question but one the same (by the checker's key, in every level: the
    // same question is the same wherever it stands) as one already there or taken before it.
    std::unordered_set<std::string> keys;
    std::array<int, LevelCount + 1> counts{};
    for (int level = 1; level <= LevelCount; ++level) {
        counts[static_cast<size_t>(level)] = db.count(level);
        for (int i = 0; i < db.list(level).count(); ++i)
            if (const std::string key = sameTextKey(db.list(level).at(i)->Pitanje.view());
                !key.empty())
                keys.insert(key);
    }
    std::vector<std::vector<bool>> take(sources.size() * (LevelCount + 1));
    int sameCount = 0;
    for (int level = 1; level <= LevelCount; ++level)
        for (size_t s = 0; s < sources.size(); ++s) {
            Source& src = *sources[s];
            std::vector<bool>& taking = take[s * (LevelCount + 1) + static_cast<size_t>(level)];
            taking.assign(static_cast<size_t>(src.db.count(level)), false);
            for (int i = 0; i < src.db.count(level); ++i) {
                const std::string key = sameTextKey(src.db.question(level, i).field(0));
                if (!key.empty() && !keys.insert(key).second) {
                    ++src.same[static_cast<size_t>(level)];
                    ++sameCount;
                    continue;
                }
                taking[static_cast<size_t>(i)] = true;
                ++src.taken[static_cast<size_t>(level)];
                ++counts[static_cast<size_t>(level)];
            }
            if (counts[static_cast<size_t>(level)] > MaxQuestionsPerLevel) {
                err << "Nivo " << levelName(level) << " bi imao "
                    << counts[static_cast<size_t>(level)] << " pitanja, a baza ih najvise prima "
                    << MaxQuestionsPerLevel << ". Nista nije upisano u " << local(absolute)
                    << ".\n";
                return ExitFailure;
            }
        }
    if (!existed && !open())
        return ExitFailure;

    // Taken through the database's own add command, each looked up among the questions there
    // first: a similar one is taken and listed.
    SimilarQuestions similar(db);
    db.addListener(&similar);
    std::vector<SimilarTaken> similarTaken;
    for (int level = 1; level <= LevelCount; ++level)
        for (size_t s = 0; s < sources.size(); ++s) {
            const Source& src = *sources[s];
            const std::vector<bool>& taking =
                take[s * (LevelCount + 1) + static_cast<size_t>(level)];
            for (int i = 0; i < src.db.count(level); ++i) {
                if (!taking[static_cast<size_t>(i)])
                    continue;
                const StoredQuestion q = src.db.question(level, i);
                const auto like = similar.similarTo(q.field(0), nullptr);
                Question question;
                for (int f = 0; f < Question::FieldCount; ++f)
                    question.field(f) = q.field(f);
                if (db.apply(Command::add(level, db.count(level), std::move(question))).refused()) {
                    err << "Pitanje " << i + 1 << " nivoa " << levelName(level) << " iz "
                        << local(src.name) << " ne moze da se doda. Nista nije upisano.\n";
                    db.removeListener(&similar);
                    return ExitFailure;
                }
                if (like)
                    similarTaken.push_back(
                        {s, level, i + 1, like->first, like->second, std::string(q.field(0)),
                         db.list(like->first).at(like->second - 1)->Pitanje.str()});
            }
        }
    db.removeListener(&similar);
    const SaveResult saved = db.save();
    if (!saved.saved()) {
        err << catalogue::notice(saved).text << "\n";
        return ExitFailure;
    }

    if (parser.isSet(json)) {
        QJsonArray files;
        for (const auto& s : sources) {
            QJsonArray levels;
            for (int l = 1; l <= LevelCount; ++l)
                levels.append(QJsonObject{{"nivo", l},
                                          {"uzeto", s->taken[static_cast<size_t>(l)]},
                                          {"isto_izostavljeno", s->same[static_cast<size_t>(l)]}});
            files.append(QJsonObject{{"datoteka", s->name}, {"nivoi", levels}});
        }
        QJsonArray like;
        for (const SimilarTaken& t : similarTaken)
            like.append(QJsonObject{{"datoteka", sources[t.source]->name},
                                    {"nivo", t.level},
                                    {"pitanje", t.row},
                                    {"tekst", fromCp1250(t.text)},
                                    {"slicno_kao", QJsonObject{{"nivo", t.otherLevel},
                                                               {"pitanje", t.otherRow},
                                                               {"tekst", fromCp1250(t.other)}}}});
        out << QJsonDocument(QJsonObject{{"cilj", absolute},
                                         {"izvori", files},
                                         {"isto_izostavljeno", sameCount},
                                         {"slicna", like}})
                   .toJson(QJsonDocument::Indented)
                   .toStdString();
    } else {
        for (const auto& s : sources) {
            out << catalogue::mergedFrom(local(s->name));
            for (int l = 1; l <= LevelCount; ++l)
                out << (l > 1 ? ", " : "") << "nivo " << levelName(l) << ": "
                    << s->taken[static_cast<size_t>(l)];
            out << ".\n";
        }
        out << catalogue::mergedSame(sameCount) << "\n";
        for (const SimilarTaken& t : similarTaken) {
            std::string line;
            catalogue::describeMergedSimilar(line, local(sources[t.source]->name), t.level, t.row,
                                             t.text, t.otherLevel, t.otherRow, t.other);
            out << line << "\n";
        }
    }
    out.flush();
    return ExitOk;
}
