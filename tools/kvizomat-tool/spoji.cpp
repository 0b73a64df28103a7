// `kvizomat-tool spoji`: every source read as the checker reads it (a foreign or damaged one
// stops the merge), the target held and written as `uvezi` holds and writes it (through the
// database's own add commands and its all-or-nothing save, refused while the editor holds the file
// or a record of its unsaved changes stands beside it), an exact duplicate (as `proveri` folds)
// left out and counted, a similar one (core/similar.h) taken and listed, and a level that would
// pass 65,535 questions refusing the whole merge before anything is written.
#include "spoji.h"

#include "tool.h"
#include "toolwords.h"
#include "trazi.h"

#include "catalogue/catalogue.h"
#include "core/checks.h"
#include "core/database.h"
#include "core/databasefile.h"
#include "core/similar.h"
#include "format/cp1250.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string_view>
#include <vector>

namespace {

std::string local(const QString& s) {
    return s.toLocal8Bit().toStdString();
}

struct Source {
    QString name;
    std::shared_ptr<const unsigned char[]> image; // the bytes read, which its texts view
    Database db;
    DatabaseFile file{db};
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

// The folded keys of the questions seen so far: their bytes in one buffer, found through a table
// of their places, so that a merge of full databases makes no allocation per question.
class KeySet {
public:
    explicit KeySet(size_t expected) {
        size_t table = 16;
        while (table < expected * 2)
            table *= 2;
        m_slots.assign(table, 0);
        m_keys.reserve(expected);
    }
    // False when the key was there already.
    bool insert(std::string_view key) {
        if (m_keys.size() * 2 >= m_slots.size())
            grow();
        const size_t hash = std::hash<std::string_view>{}(key);
        for (size_t at = hash & (m_slots.size() - 1);; at = (at + 1) & (m_slots.size() - 1)) {
            const uint32_t k = m_slots[at];
            if (k == 0) {
                m_keys.push_back({m_bytes.size(), key.size(), hash});
                m_bytes.append(key);
                m_slots[at] = static_cast<uint32_t>(m_keys.size());
                return true;
            }
            const Key& known = m_keys[k - 1];
            if (known.hash == hash && view(known) == key)
                return false;
        }
    }

private:
    struct Key {
        size_t at, size, hash;
    };
    std::string_view view(const Key& k) const { return {m_bytes.data() + k.at, k.size}; }
    void grow() {
        std::vector<uint32_t> table(m_slots.size() * 2, 0);
        for (uint32_t k = 1; k <= m_keys.size(); ++k) {
            size_t at = m_keys[k - 1].hash & (table.size() - 1);
            while (table[at] != 0)
                at = (at + 1) & (table.size() - 1);
            table[at] = k;
        }
        m_slots = std::move(table);
    }
    std::string m_bytes;
    std::vector<Key> m_keys;
    std::vector<uint32_t> m_slots; // a key's number from 1, or 0 for none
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
    if (!parseOptions(parser, arguments, err))
        return ExitFailure;
    const QStringList args = parser.positionalArguments();
    if (args.size() < 2)
        return usage(args.isEmpty() ? "nedostaje ciljna baza" : "nedostaje baza koja se spaja");

    // Every source first: a merge stops before anything is held or written.
    std::vector<std::unique_ptr<Source>> sources;
    for (qsizetype i = 1; i < args.size(); ++i) {
        auto s = std::make_unique<Source>();
        s->name = args[i];
        size_t size = 0;
        if (!readDatabaseFile(ops, args[i], s->image, size, err))
            return ExitFailure;
        s->file.readBytes(s->image, size);
        const std::vector<Finding> damage = fileFindings(s->file);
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
    DatabaseFile file(db, ops);
    const auto open = [&]() {
        const OpenResult opened = file.open(fileName, DatabaseFile::Reading::AtOnce);
        using Kind = ToolFailure::Kind;
        if (!opened.holdsFile()) {
            err << words(ToolFailure{databaseHeldElsewhere(absolute) ? Kind::DatabaseHeld
                                                                     : Kind::DatabaseNotWritable,
                                     local(absolute)});
            return false;
        }
        if (opened.outcome == OpenResult::Outcome::Foreign ||
            opened.outcome == OpenResult::Outcome::Damaged) {
            err << words(ToolFailure{Kind::DatabaseUnfit, {}, 0, catalogue::notice(opened).text});
            return false;
        }
        if (const Notice told = catalogue::notice(opened);
            opened.outcome == OpenResult::Outcome::Created && !told.isEmpty()) {
            err << words(ToolFailure{Kind::Told, {}, 0, told.text});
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
            err << words(
                ToolFailure{ToolFailure::Kind::UnsavedChanges, local(absolute), 0, since, record});
            return ExitFailure;
        }
    }

    // What is taken: every question but one the same (by the checker's key, in every level: the
    // same question is the same wherever it stands) as one already there or taken before it.
    size_t expected = 0;
    for (int level = 1; level <= LevelCount; ++level) {
        expected += static_cast<size_t>(db.count(level));
        for (const auto& src : sources)
            expected += static_cast<size_t>(src->db.count(level));
    }
    KeySet keys(expected);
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
                const std::string key = sameTextKey(src.db.list(level).at(i)->field(0).view());
                if (!key.empty() && !keys.insert(key)) {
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

    // Taken through the database's own commands: into a level of the target that is empty, the
    // questions taken whole in one command, as records viewing the sources' bytes where they
    // stand (a delete of all its questions given back takes its records the same way), rather
    // than a record made, moved and freed again question by question; into a level that holds
    // questions, each added at its end.
    struct From {
        size_t source;
        int row; // in the source
    };
    std::array<std::vector<From>, LevelCount + 1> from; // of each question added, by level
    const auto taking = [&](size_t s, int level) -> const std::vector<bool>& {
        return take[s * (LevelCount + 1) + static_cast<size_t>(level)];
    };
    const auto cannotAdd = [&](size_t s, int level, int i) {
        err << "Pitanje " << i + 1 << " nivoa " << levelName(level) << " iz "
            << local(sources[s]->name) << " ne moze da se doda. Nista nije upisano.\n";
        return ExitFailure;
    };
    for (int level = 1; level <= LevelCount; ++level) {
        // Whole only where every text taken is a view of its source's bytes, as a file read
        // gives them.
        bool whole = db.count(level) == 0;
        for (size_t s = 0; whole && s < sources.size(); ++s)
            for (int i = 0; whole && i < sources[s]->db.count(level); ++i)
                if (taking(s, level)[static_cast<size_t>(i)])
                    for (int f = 0; f < Question::FieldCount; ++f)
                        whole = whole && sources[s]->db.list(level).at(i)->field(f).isFileView();
        if (whole) {
            auto list = std::make_shared<QuestionList>();
            for (size_t s = 0; s < sources.size(); ++s) {
                Source& src = *sources[s];
                const size_t taken = static_cast<size_t>(src.taken[static_cast<size_t>(level)]);
                if (taken == 0)
                    continue;
                if (!list->reserveStored(taken, src.image))
                    return cannotAdd(s, level, 0);
                for (int i = 0; i < src.db.count(level); ++i) {
                    if (!taking(s, level)[static_cast<size_t>(i)])
                        continue;
                    const Question& q = *src.db.list(level).at(i);
                    std::array<const unsigned char*, Question::FieldCount> at{};
                    for (int f = 0; f < Question::FieldCount; ++f)
                        at[static_cast<size_t>(f)] = q.field(f).lengthByte();
                    list->makeStored(at.data());
                    from[static_cast<size_t>(level)].push_back({s, i + 1});
                }
                list->keepStored(taken);
            }
            if (list->count() > 0 &&
                db.apply(Command::restoreLevel(level, std::move(list))).refused())
                return cannotAdd(from[static_cast<size_t>(level)].front().source, level,
                                 from[static_cast<size_t>(level)].front().row - 1);
            continue;
        }
        for (size_t s = 0; s < sources.size(); ++s) {
            Source& src = *sources[s];
            for (int i = 0; i < src.db.count(level); ++i) {
                if (!taking(s, level)[static_cast<size_t>(i)])
                    continue;
                const Question& q = *src.db.list(level).at(i);
                Question question;
                for (int f = 0; f < Question::FieldCount; ++f)
                    question.field(f) = q.field(f);
                if (db.apply(Command::add(level, db.count(level), std::move(question))).refused())
                    return cannotAdd(s, level, i);
                from[static_cast<size_t>(level)].push_back({s, i + 1});
            }
        }
    }

    // A question taken that is similar to another of the merged database: listed once, with the
    // first such before it, or, when it has none before it, the first after it that was there
    // already.
    struct Place {
        int level, row;
    };
    std::vector<Place> places;
    std::vector<std::string_view> texts;
    for (int level = 1; level <= LevelCount; ++level)
        for (int i = 0; i < db.list(level).count(); ++i) {
            places.push_back({level, i + 1});
            texts.push_back(db.list(level).at(i)->Pitanje.view());
        }
    std::vector<size_t> takenFrom(places.size(), SIZE_MAX); // the entry of from, by place
    {
        std::vector<uint32_t> firstOfLevel(LevelCount + 2, 0);
        for (int level = 1; level <= LevelCount; ++level)
            firstOfLevel[static_cast<size_t>(level) + 1] =
                firstOfLevel[static_cast<size_t>(level)] +
                static_cast<uint32_t>(db.list(level).count());
        for (int level = 1; level <= LevelCount; ++level) {
            const uint32_t first = firstOfLevel[static_cast<size_t>(level)];
            const int had =
                db.list(level).count() - static_cast<int>(from[static_cast<size_t>(level)].size());
            for (int i = had; i < db.list(level).count(); ++i)
                takenFrom[first + static_cast<uint32_t>(i)] = static_cast<size_t>(i - had);
        }
    }
    std::vector<SimilarTaken> similarTaken;
    {
        // The pairs come by their first place, then their second.
        std::vector<uint32_t> firstLike(places.size(), UINT32_MAX);
        for (const auto& [a, b] : similarPairsOf(texts))
            if (takenFrom[b] != SIZE_MAX && firstLike[b] == UINT32_MAX)
                firstLike[b] = a;
            else if (takenFrom[b] == SIZE_MAX && takenFrom[a] != SIZE_MAX &&
                     firstLike[a] == UINT32_MAX)
                firstLike[a] = b;
        for (uint32_t p = 0; p < places.size(); ++p) {
            if (firstLike[p] == UINT32_MAX)
                continue;
            const From& f = from[static_cast<size_t>(places[p].level)][takenFrom[p]];
            const Place& other = places[firstLike[p]];
            similarTaken.push_back({f.source, places[p].level, f.row, other.level, other.row,
                                    std::string(texts[p]), std::string(texts[firstLike[p]])});
        }
    }
    const SaveResult saved = file.save();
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
