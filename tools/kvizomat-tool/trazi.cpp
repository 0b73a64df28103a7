// `kvizomat-tool trazi`: the options, the search of the file read as the checker reads it, and the
// report, in words (one line a question, the match in square brackets) or for programs (--json).
#include "trazi.h"

#include "tool.h"
#include "toolwords.h"

#include "catalogue/catalogue.h"
#include "core/checks.h"
#include "core/search.h"
#include "format/cp1250.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <ostream>

// Searches one database file for a text and reports the matches as lines or as JSON. The command
// line is checked in full before the file is read, so a usage error costs no disk access. Matches
// hold only a level, an index, a field and a position; the report fetches their text from db,
// which must stay unchanged until then. The result is ExitOk with at least one match, ExitProblems
// with none, and ExitFailure for bad arguments, an unreadable file or failed output.
int trazi(const QStringList& arguments, std::ostream& out, std::ostream& err, FileOps& ops) {
    QCommandLineParser parser;
    // Makes "-nivo" mean the same as "--nivo" instead of a cluster of one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption json("json", "izvestaj za programe");
    const QCommandLineOption nivo("nivo", "samo nivo N", "N");
    const QCommandLineOption samoPitanje("samo-pitanje", "samo u tekstu pitanja");
    parser.addOptions({json, nivo, samoPitanje});
    const auto usage = [&err](const std::string& what) {
        err << "kvizomat-tool: " << what << "\nPomoc: kvizomat-tool --help\n";
        return ExitFailure;
    };
    if (!parseOptions(parser, arguments, err))
        return ExitFailure;
    const QStringList args = parser.positionalArguments();
    // The searched text is a single argument, so several words need quotes; unquoted, the second
    // word is refused below as extra.
    if (args.size() < 2)
        return usage(args.isEmpty() ? "nedostaje datoteka baze" : "nedostaje tekst koji se trazi");
    if (args.size() > 2)
        return usage("visak argumenata: " + args.mid(2).join(u' ').toLocal8Bit().toStdString());
    SearchScope scope;
    scope.questionOnly = parser.isSet(samoPitanje);
    if (parser.isSet(nivo)) {
        const QString v = parser.value(nivo);
        // The size is tested first, so v[0] is not touched when the value is empty. Comparing one
        // character also refuses "04" and "+1", which a number parser would accept.
        if (v.size() != 1 || v[0] < u'1' || v[0] > u'4')
            return usage("--nivo mora biti 1, 2, 3 ili 4");
        scope.level = v[0].unicode() - u'0';
    }
    const std::optional<std::string> text = toCp1250(args[1]);
    if (!text)
        return usage("tekst ima znak koji baza pitanja ne moze da sadrzi (Windows-1250)");
    // An empty quoted argument still counts as an argument, so it gets past the count check and
    // has to be stopped here.
    if (text->empty())
        return usage("tekst koji se trazi je prazan");

    std::shared_ptr<const unsigned char[]> image;
    size_t size = 0;
    if (!readDatabaseFile(ops, args[0], image, size, err))
        return ExitFailure;
    Database db;
    DatabaseFile file(db);
    file.readBytes(image, size);
    const SearchResult found = findQuestions(db, *text, scope);

    if (parser.isSet(json)) {
        QJsonArray list;
        for (const SearchMatch& m : found.matches) {
            const std::string_view t = db.list(m.level).at(m.index)->field(m.field).view();
            list.append(QJsonObject{{"nivo", m.level},
                                    {"pitanje", m.index + 1},
                                    {"polje", QString::fromLatin1(catalogue::fieldName(m.field))},
                                    {"tekst", fromCp1250(t)},
                                    {"od", m.at},
                                    {"duzina", m.length}});
        }
        // baza lets a program tell a file that is not a database from a database without matches.
        QJsonObject o{{"datoteka", args[0]},    {"baza", !file.isForeign()},
                      {"tekst", args[1]},       {"samo_pitanje", scope.questionOnly},
                      {"nadjeno", found.count}, {"pitanja", list}};
        if (scope.level)
            o["nivo"] = scope.level;
        out << QJsonDocument(o).toJson(QJsonDocument::Indented).toStdString();
    } else {
        std::string line;
        for (const SearchMatch& m : found.matches) {
            line.clear();
            catalogue::describeMatchInto(line, m.level, m.index + 1, m.field,
                                         db.list(m.level).at(m.index)->field(m.field).view(), m.at,
                                         m.length);
            line += '\n';
            out << line;
        }
        out << catalogue::matchesFound(found.count) << "\n";
    }
    // Flushing brings out a write error still hidden in the buffer, such as a full disk, before
    // the exit code is chosen.
    out.flush();
    if (!out) {
        err << "Izvestaj se ne moze ispisati na standardni izlaz.\n";
        return ExitFailure;
    }
    return found.count > 0 ? ExitOk : ExitProblems;
}
