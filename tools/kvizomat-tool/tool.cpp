#include "tool.h"

#include "csvio.h"
#include "filekind.h"
#include "importer.h"
#include "inorder.h"
#include "pravopis.h"
#include "rowpipe.h"
#include "spoji.h"
#include "toolwords.h"
#include "trazi.h"
#include "workbook.h"

#include "catalogue/catalogue.h"
#include "core/categories.h"
#include "core/checks.h"
#include "core/databasefile.h"
#include "core/journal.h"
#include "core/plural.h"
#include "core/questionlist.h"
#include "core/similar.h"
#include "format/cp1250.h"
#include "format/fileops.h"
#include "format/heldfile.h"
#include "format/prefault.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <malloc.h>
#include <map>
#include <memory>
#include <new>
#include <ostream>
#include <sys/file.h>
#include <unistd.h>

namespace {

const char* const HelpText =
    "Upotreba: kvizomat-tool KOMANDA DATOTEKA [opcije]\n"
    "\n"
    "Radi sa bazom pitanja (pitanja_user.dat) bez prozora urednika.\n"
    "\n"
    "Komande:\n"
    "  proveri DATOTEKA [--pravopis]\n"
    "      Proverava bazu pre slanja i navodi, sa nivoom i rednim brojem pitanja,\n"
    "      sve sto moze da smeta: tudju ili ostecenu datoteku, tabelu polozaja koja\n"
    "      ne odgovara, visak bajtova na kraju, prazno pitanje, odgovor ili neki od\n"
    "      prva tri netacna, tacan odgovor medju netacnim, isti netacan odgovor dva\n"
    "      puta, isto pitanje dva puta (velika i mala slova, i ona sa kvacicom, i\n"
    "      razmaci se ne razlikuju), razmak na pocetku ili kraju teksta, tekst duzi\n"
    "      od 254 (pitanje) ili 60 (odgovori) znakova i kategoriju koje nema medju\n"
    "      ponudjenim. Ako urednik ima nesacuvane izmene koje nisu u datoteci, to\n"
    "      kaze na pocetku.\n"
    "  statistika DATOTEKA\n"
    "      Broj pitanja po nivoima i po kategorijama i broj nalaza svake provere.\n"
    "  izvezi DATOTEKA [--nivo N] [-o IZLAZ]\n"
    "      Pise pitanja kao CSV (UTF-8), red po pitanje, redom kojim su u bazi, sa\n"
    "      zaglavljem nivo,pitanje,odgovor,netacan1,...,netacan6,kategorija. Uz\n"
    "      -o IZLAZ.xlsx ili -o IZLAZ.ods pise radnu svesku u kojoj je svaka\n"
    "      celija tekst, pa je tabela ne pretvara u datum, broj ili formulu. Nova\n"
    "      datoteka zamenjuje staru tek kad je cela upisana.\n"
    "  uvezi DATOTEKA ULAZ [--nivo N] [--kodiranje KOD]\n"
    "      Dodaje pitanja iz CSV datoteke ili radne sveske (.xlsx, .ods) na kraj\n"
    "      njihovih nivoa (kolona nivo: 1 do 4 ili I do IV, ili --nivo za sve\n"
    "      redove). Svaki red se proverava kao u dijalogu za unos; ako ijedan red ne\n"
    "      valja, nista se ne upisuje, a losi redovi (prvih 100) se navode sa brojem\n"
    "      reda. CSV moze biti u UTF-8 ili u Windows-1250 (prepoznaje se samo), sa\n"
    "      separatorom \",\" ili \";\" (i sa prvim redom \"sep=;\"). Posle uvoza navodi\n"
    "      upozorenja: ono sto ce proveri naci u uvezenim pitanjima. Baza otvorena u\n"
    "      uredniku, ili sa nesacuvanim izmenama iz urednika, se ne menja.\n"
    "  trazi DATOTEKA TEKST [--nivo N] [--samo-pitanje] [--json]\n"
    "      Navodi pitanja u kojima se TEKST nalazi bilo gde, u bilo kom od devet\n"
    "      tekstova (uz --samo-pitanje samo u pitanju); velika i mala slova i kvacice\n"
    "      se ne razlikuju.\n"
    "  spoji CILJ IZVOR [IZVOR...] [--json]\n"
    "      Dodaje pitanja iz baza IZVOR u bazu CILJ (pravi je ako je nema), nivo po\n"
    "      nivo: isto pitanje se izostavlja i broji, slicno se uzima i navodi; ako bi\n"
    "      neki nivo imao vise od 65535 pitanja, nista se ne upisuje.\n"
    "\n"
    "DATOTEKA (uz proveri i statistika) i ULAZ mogu biti \"-\": standardni ulaz.\n"
    "\n"
    "Opcije:\n"
    "  --json            izvestaj za programe (uz proveri, statistika, trazi, spoji)\n"
    "  --pravopis        uz proveri: svaka rec koju recnik (hunspell-sr; hunspell-hr\n"
    "                    ili hunspell-bs po jeziku korisnika) ne zna, sa predlozima;\n"
    "                    reci iz recnik_user.txt pored baze se znaju\n"
    "  --nivo N          samo nivo N: 1 (nivo I, najtezi) do 4 (nivo IV, najlaksi)\n"
    "  -o IZLAZ          izvoz u datoteku (.csv, .xlsx ili .ods) umesto na\n"
    "                    standardni izlaz\n"
    "  --kodiranje KOD   CSV za uvoz je u kodiranju KOD: utf-8 ili windows-1250\n"
    "  -h, --help        ova pomoc\n"
    "  -v, --version     verzija programa\n"
    "\n"
    "Izlazni kod: 0 sve je u redu; 1 nadjeni su problemi, redovi su odbijeni ili\n"
    "urednik ima nesacuvane izmene; 2 datoteka se ne moze procitati ili upisati, ili\n"
    "komanda nije dobro zadata.\n";

// Gives UTF-8 whatever the locale, as the streams are meant to carry.
std::string local(const QString& s) {
    return s.toStdString();
}

// "-" names standard input (or output) rather than a file.
bool isStandardStream(const QString& path) {
    return path == QLatin1String("-");
}

// The whole of a descriptor's bytes from where it stands, read to its end (standard input).
bool readStream(int fd, std::shared_ptr<const unsigned char[]>& image, size_t& size, int& e) {
    std::string bytes;
    char piece[1 << 16];
    for (;;) {
        const ssize_t n = retried([&] { return ::read(fd, piece, sizeof piece); });
        if (n < 0) {
            e = errno;
            return false;
        }
        if (n == 0)
            break;
        bytes.append(piece, static_cast<size_t>(n));
    }
    auto copy = std::make_shared_for_overwrite<unsigned char[]>(bytes.size());
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    image = std::move(copy);
    size = bytes.size();
    return true;
}

// The whole file, read through ops without taking its hold: reading is harmless while the editor
// has it open, and what is checked or exported is what would be handed on. "-" reads standard
// input.
ToolStep readWhole(FileOps& ops, const QString& path, std::shared_ptr<const unsigned char[]>& image,
                   size_t& size) {
    if (isStandardStream(path)) {
        int e = 0;
        if (!readStream(STDIN_FILENO, image, size, e))
            return failWith(ToolFailure{ToolFailure::Kind::StandardInputUnreadable, {}, e});
        return {};
    }
    const QByteArray name = QFile::encodeName(path);
    const int fd =
        retried([&] { return ops.open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY, 0); });
    struct stat st {};
    if (fd < 0 || ops.fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int e = fd < 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : errno;
        if (fd >= 0)
            ops.close(fd);
        return failWith(ToolFailure{ToolFailure::Kind::FileUnreadable, local(path), e});
    }
    std::shared_ptr<unsigned char[]> bytes;
    try {
        bytes = std::make_shared_for_overwrite<unsigned char[]>(static_cast<size_t>(st.st_size));
    } catch (const std::bad_alloc&) {
        ops.close(fd);
        return failWith(ToolFailure{ToolFailure::Kind::FileTooLarge, local(path)});
    }
    // Faulted in with one call before the read, rather than page by page as the read reaches
    // them. A file that has become shorter meanwhile is taken as far as the read found it.
    const size_t want = static_cast<size_t>(st.st_size);
    size_t done = 0;
    prefault(bytes.get(), want);
    const int e = readAt(ops, fd, 0, bytes.get(), want, done);
    ops.close(fd);
    if (e != 0)
        return failWith(ToolFailure{ToolFailure::Kind::FileUnreadable, local(path), e});
    image = std::move(bytes);
    size = done;
    return {};
}

// Changes the editor has made to a database and not saved: a record of them beside the file
// that belongs to the file as it is now (the editor was killed, or is running). The file alone
// does not hold them, and the editor's next start offers them back.
struct UnsavedChanges {
    bool present = false;
    std::string since;  // when the first of them was made, as the editor shows it
    std::string record; // the record's name
    // The file was written or replaced since the first of them, by another program than the
    // editor: they were made to the file as it was before.
    bool changedUnder = false;
};

UnsavedChanges unsavedChanges(const QString& path) {
    if (isStandardStream(path))
        return {};
    const std::string name = QFile::encodeName(path).toStdString();
    UnsavedChanges found;
    found.record = ChangeJournal::pathFor(name);
    const journal::Reading reading = journal::read(systemFileOps(), found.record);
    // What the editor's next start would offer back: the changes after the last point at which
    // this very file held them all (and none the user dropped).
    struct stat st {};
    size_t first = 0;
    if (reading.state != journal::Reading::State::Read || ::stat(name.c_str(), &st) != 0)
        return {};
    if (!journal::pendingFrom(reading, FileIdentity::of(st), first)) {
        // Not this file as it is now: changes not dropped of the file as it was are still
        // changes the editor holds (or its next start sets aside).
        journal::pendingFrom(reading, FileIdentity{}, first);
        found.changedUnder = true;
    }
    if (first == reading.records.size())
        return {};
    found.present = true;
    found.since = catalogue::shownTime(reading.firstChange);
    return found;
}

std::string unsavedWarning(const UnsavedChanges& u) {
    return ::unsavedWarning(u.since, u.record, u.changedUnder);
}

QJsonValue unsavedJson(const UnsavedChanges& u) {
    if (!u.present)
        return QJsonValue::Null;
    return QJsonObject{{"od", QString::fromStdString(u.since)},
                       {"zapis", QString::fromStdString(u.record)},
                       {"datoteka_promenjena", u.changedUnder}};
}

// A line that rewrites itself on a terminal while a long command works: shown once the work has
// taken a second, so that quick commands print nothing extra.
class Progress {
public:
    explicit Progress(std::ostream& err)
        : m_err(err), m_shown(&err == &std::cerr && ::isatty(STDERR_FILENO)) {
        m_clock.start();
    }
    ~Progress() { clear(); }
    void show(const std::string& what, qint64 done, qint64 total) {
        if (!m_shown || m_clock.elapsed() < 1000 || m_clock.elapsed() - m_last < 200)
            return;
        m_last = m_clock.elapsed();
        m_err << '\r' << what;
        if (total > 0)
            m_err << ' ' << std::min<qint64>(100, done * 100 / total) << " %";
        m_err << "   " << std::flush;
        m_dirty = true;
    }
    void clear() {
        if (m_dirty)
            m_err << "\r" << std::string(60, ' ') << "\r" << std::flush;
        m_dirty = false;
    }

private:
    std::ostream& m_err;
    bool m_shown;
    bool m_dirty = false;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
};

// Where a finding is: "datoteka", "nivo II" or "nivo II, pitanje 12".
void appendPlace(std::string& out, const Finding& f) {
    // Level 0 marks a finding about the whole file, and row 0 one about a whole level.
    if (f.level == 0) {
        out += "datoteka";
        return;
    }
    out += "nivo ";
    out += levelName(f.level);
    if (f.row != 0) {
        out += ", pitanje ";
        char digits[16];
        // to_chars writes no terminating zero; the pointer it returns is the end of the digits.
        out.append(digits, std::to_chars(std::begin(digits), std::end(digits), f.row).ptr);
    }
}

QJsonObject findingJson(const Finding& f, Database& db) {
    QJsonObject o;
    o["provera"] = QString::fromLatin1(checkName(f.check));
    if (f.level)
        o["nivo"] = f.level;
    if (f.row)
        o["pitanje"] = f.row;
    if (f.field >= 0)
        o["polje"] = QString::fromLatin1(catalogue::fieldName(f.field));
    if (f.otherLevel)
        o[f.check == Check::SimilarQuestion ? "slicno_kao" : "isto_kao"] =
            QJsonObject{{"nivo", f.otherLevel}, {"pitanje", f.otherRow}};
    o["poruka"] = QString::fromStdString(catalogue::describe(f, db));
    return o;
}

QJsonArray levelCountsJson(Database& db) {
    QJsonArray a;
    for (int l = 1; l <= LevelCount; ++l)
        a.append(QJsonObject{{"nivo", l}, {"pitanja", db.count(l)}});
    return a;
}

// QJsonObject keeps its keys sorted, so they come out in that order and not in the order they were
// inserted by the callers.
void writeJson(std::ostream& out, const QJsonObject& o) {
    out << QJsonDocument(o).toJson(QJsonDocument::Indented).toStdString();
}

// The failure told, and the exit code it gives.
int failed(std::ostream& err, const ToolFailure& failure) {
    err << words(failure);
    return ExitFailure;
}

// The findings about the file itself rather than about a question in it.
bool isAboutTheFile(Check check) {
    return check == Check::NotDatabase || check == Check::EndsEarly ||
           check == Check::PositionTable || check == Check::BytesAfterEnd;
}

// The file read and every check run on it (and beside them, on a thread of its own, other work
// that only reads the database).
ToolStep readAndCheck(FileOps& ops, const QString& path, DatabaseFile& file, Findings& findings,
                      const std::function<void()>& beside = {}) {
    std::shared_ptr<const unsigned char[]> image;
    size_t size = 0;
    if (ToolStep read = readWhole(ops, path, image, size); !read)
        return read;
    file.readBytes(std::move(image), size);
    // The similar pairs come after every other finding, as a list of their own.
    findings = checkDatabaseAndSimilarPairs(file, beside);
    return {};
}

int proveri(FileOps& ops, const QString& path, bool json, bool spelling, std::ostream& out,
            std::ostream& err) {
    SpellingPass pass(spelling, path);
    Database db;
    DatabaseFile file(db);
    Findings findings;
    // The spelling's words are collected beside the checks, while the dictionary opens.
    std::function<void()> collect;
    if (pass.wanted())
        collect = [&pass, &db] { pass.collect(db); };
    if (const ToolStep read = readAndCheck(ops, path, file, findings, collect); !read)
        return failed(err, read.error());
    pass.check(db, err);
    const size_t found = findings.size() + pass.findings().size();
    const UnsavedChanges unsaved = unsavedChanges(path);
    if (json) {
        QJsonArray list;
        for (const Finding& f : findings)
            list.append(findingJson(f, db));
        QJsonObject report{{"datoteka", path},
                           {"baza", !file.isForeign()},
                           {"nesacuvane_izmene", unsavedJson(unsaved)},
                           {"nivoi", levelCountsJson(db)},
                           {"nalazi", list}};
        if (pass.wanted())
            report["pravopis"] = pass.json();
        writeJson(out, report);
    } else {
        if (unsaved.present)
            out << unsavedWarning(unsaved) << "\n";
        // Made in pieces on two threads and handed on a piece at a time: a database with a
        // finding for every other question has a report of many megabytes, which need not be in
        // memory at once.
        writeInOrder(
            findings.size(), 2048,
            [&](size_t i, PieceBuffer& into) {
                thread_local std::string line;
                line.clear();
                appendPlace(line, findings[i]);
                line += ": ";
                catalogue::describeInto(line, findings[i], db);
                line += '\n';
                into.append(line);
            },
            [&out](const char* bytes, size_t size) {
                out.write(bytes, static_cast<std::streamsize>(size));
                return static_cast<bool>(out);
            });
        pass.writeText(out);
        out << (found == 0 ? toolwords::checkedNothingFound(unsaved.present)
                           : toolwords::checkedFound(found));
    }
    out.flush();
    if (!out)
        return failed(err, {ToolFailure::Kind::ReportNotWritten});
    return found == 0 && !unsaved.present ? ExitOk : ExitProblems;
}

int statistika(FileOps& ops, const QString& path, bool json, std::ostream& out, std::ostream& err) {
    Database db;
    DatabaseFile file(db);
    Findings findings;
    if (const ToolStep read = readAndCheck(ops, path, file, findings); !read)
        return failed(err, read.error());
    const UnsavedChanges unsaved = unsavedChanges(path);

    // The picker's names first, in its order, then any other category by its name.
    std::vector<std::pair<std::string, int>> categories;
    for (std::string_view name : CategoryNames)
        categories.emplace_back(name, 0);
    std::map<std::string, int> others;
    int total = 0;
    for (int l = 1; l <= LevelCount; ++l) {
        total += db.count(l);
        for (int i = 0; i < db.count(l); ++i) {
            const std::string_view c = db.list(l).at(i)->field(8).view();
            const auto it = std::find(CategoryNames.begin(), CategoryNames.end(), c);
            if (it != CategoryNames.end())
                ++categories[static_cast<size_t>(it - CategoryNames.begin())].second;
            else
                ++others[std::string(c)];
        }
    }
    for (auto& [name, count] : others)
        categories.emplace_back(name, count);
    std::array<int, CheckKinds> perCheck{};
    for (const Finding& f : findings)
        ++perCheck[static_cast<size_t>(f.check)];

    if (json) {
        QJsonArray cats, checks;
        for (const auto& [name, count] : categories)
            cats.append(QJsonObject{{"kategorija", fromCp1250(name)}, {"pitanja", count}});
        for (int c = 0; c < CheckKinds; ++c)
            checks.append(QJsonObject{{"provera", QString::fromLatin1(checkName(Check(c)))},
                                      {"nalaza", perCheck[static_cast<size_t>(c)]}});
        writeJson(out, QJsonObject{{"datoteka", path},
                                   {"baza", !file.isForeign()},
                                   {"nesacuvane_izmene", unsavedJson(unsaved)},
                                   {"nivoi", levelCountsJson(db)},
                                   {"ukupno", total},
                                   {"kategorije", cats},
                                   {"provere", checks}});
    } else if (file.isForeign()) {
        // Tables of zeros would say an empty database; this is none.
        out << toolwords::notADatabase(local(path), contentKindOf(path));
    } else {
        if (unsaved.present)
            out << unsavedWarning(unsaved) << "\n";
        // What is wrong with the file itself comes first: the counts below are of what could be
        // read.
        for (const Finding& f : findings)
            if (isAboutTheFile(f.check))
                out << toolwords::damaged(catalogue::describe(f, db));
        out << toolwords::ByLevel << "\n";
        for (int l = 1; l <= LevelCount; ++l)
            out << "  nivo " << levelName(l) << ": " << db.count(l) << "\n";
        out << "  " << toolwords::Total << ": " << total << "\n";
        out << toolwords::ByCategory << "\n";
        for (const auto& [name, count] : categories)
            out << "  " << (name.empty() ? toolwords::NoCategory : local(fromCp1250(name))) << ": "
                << count << "\n";
        out << toolwords::ByCheck << "\n";
        for (int c = 0; c < CheckKinds; ++c)
            out << "  " << catalogue::checkTitle(Check(c)) << ": "
                << perCheck[static_cast<size_t>(c)] << "\n";
    }
    out.flush();
    if (!out)
        return failed(err, {ToolFailure::Kind::StatisticsNotWritten});
    return findings.empty() ? ExitOk : ExitProblems;
}

// Writes the export into a device, as a workbook of the kind given or as CSV: false when it
// failed, with what a workbook's writer said of it in why.
bool writeTo(QIODevice& device, std::optional<WorkbookKind> kind, Database& db, int level,
             std::string& why) {
    if (kind)
        return writeWorkbook(*kind, db, level, device, why);
    return exportCsv(db, level, [&](const char* bytes, size_t size) {
        return device.write(bytes, static_cast<qint64>(size)) == static_cast<qint64>(size);
    });
}

// The export into the file named: a new file is written beside the old one and put in its place
// only once it is whole, as the editor saves its database, so that an export stopped at any moment
// leaves the old file or the new one, never a mixture. A device or a pipe named as the output is
// written as a stream, as standard output is.
ToolStep exportToFile(Database& db, int level, const QString& output) {
    const QFileInfo info(output);
    const std::optional<WorkbookKind> kind = workbookKindForName(output);
    const auto notWritten = [&](int e, std::string why = {}) {
        return failWith(
            ToolFailure{ToolFailure::Kind::ExportNotWritten, local(output), e, std::move(why)});
    };
    if (info.exists() && !info.isFile() && !info.isDir()) {
        if (kind)
            return failWith(ToolFailure{ToolFailure::Kind::WorkbookOnDevice, local(output)});
        const int fd =
            ::open(QFile::encodeName(output).constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            return notWritten(errno);
        QFile stream;
        if (!stream.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered,
                         QFileDevice::AutoCloseHandle)) {
            const int e = errno;
            ::close(fd);
            return notWritten(e);
        }
        errno = 0;
        std::string why;
        if (!writeTo(stream, kind, db, level, why))
            return errno != 0 ? notWritten(errno) : notWritten(0, why);
        return {};
    }
    // A link is followed: the file it leads to is replaced, and the link stays.
    if (info.isDir())
        return notWritten(EISDIR);
    const QString target = info.isSymLink() && info.exists() ? info.canonicalFilePath() : output;
    QSaveFile file(target);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        return notWritten(errno);
    errno = 0;
    std::string why;
    if (!writeTo(file, kind, db, level, why) || !file.commit()) {
        const int e = errno;
        file.cancelWriting();
        return notWritten(e);
    }
    // The new file is synced before it takes the name; the name is durable once the folder is.
    syncDirectoryOf(systemFileOps(),
                    QFile::encodeName(QFileInfo(target).absoluteFilePath()).toStdString());
    return {};
}

// A name made absolute, with the links of its folder resolved and, for a file that is there, its
// own link too: two names of one file come out the same.
std::string resolvedName(const QString& name, bool followLink) {
    const QFileInfo info(name);
    if (followLink && info.exists())
        return local(info.canonicalFilePath());
    const QString folder = info.absoluteDir().canonicalPath();
    return local(folder.isEmpty() ? info.absoluteFilePath() : folder + u'/' + info.fileName());
}

// Which of the files the editor keeps beside the database output would be: the record sits
// beside the name the editor was given, the save's new file and the damaged file's copy beside
// the place a link leads to, so both names of the database are asked.
SideFile editorsFileNamed(const QString& database, const QString& output) {
    if (isStandardStream(database))
        return SideFile::None;
    const std::string named = resolvedName(output, true);
    for (const bool followLink : {false, true})
        if (const SideFile f = sideFileOf(resolvedName(database, followLink), named);
            f != SideFile::None)
            return f;
    return SideFile::None;
}

// The texts an .ods cannot give back as they are, named, and what to use instead.
void warnOdsUnkept(Database& db, int level, std::ostream& err) {
    size_t total = 0;
    const std::vector<UnkeptText> texts = odsUnkeptTexts(db, level, 10, total);
    if (total == 0)
        return;
    err << "Upozorenje: "
        << counted(static_cast<long long>(total), "tekst ima", "teksta imaju", "tekstova ima")
        << " tabulator ili kontrolni znak, koji tabelarni program u .ods ne cuva kakav jeste (vidi "
           "ga kao _x0009_ i tako ga i sacuva); za njih izvezite u .xlsx ili CSV:\n";
    for (const UnkeptText& t : texts)
        err << "  nivo " << levelName(t.level) << ", pitanje " << t.row << ": "
            << catalogue::fieldName(t.field) << "\n";
    if (total > texts.size())
        err << "  ... i jos " << total - texts.size() << ".\n";
}

int izvezi(FileOps& ops, const QString& path, int level, const QString& output, std::ostream& out,
           std::ostream& err) {
    if (!output.isEmpty() && QFileInfo(output).exists() &&
        QFileInfo(output).canonicalFilePath() == QFileInfo(path).canonicalFilePath())
        return failed(err, {ToolFailure::Kind::ExportOverDatabase, local(path)});
    // The editor's own files beside the database are not the user's to overwrite: the record
    // of unsaved changes written over loses them.
    if (!output.isEmpty() && !isStandardStream(output))
        if (const SideFile f = editorsFileNamed(path, output); f != SideFile::None) {
            ToolFailure over{
                ToolFailure::Kind::ExportOverEditorsFile, local(output), 0, {}, local(path)};
            over.which = f;
            return failed(err, over);
        }
    std::shared_ptr<const unsigned char[]> image;
    size_t size = 0;
    if (const ToolStep read = readWhole(ops, path, image, size); !read)
        return failed(err, read.error());
    Database db;
    DatabaseFile file(db);
    file.readBytes(std::move(image), size);
    const std::vector<Finding> problems = fileFindings(file);
    if (file.isForeign()) {
        ToolFailure notOne{ToolFailure::Kind::NotADatabase, local(path)};
        notOne.content = contentKindOf(path);
        return failed(err, notOne);
    }
    if (output.isEmpty() || isStandardStream(output)) {
        const bool written = exportCsv(db, level, [&out](const char* bytes, size_t size) {
            out.write(bytes, static_cast<std::streamsize>(size));
            return static_cast<bool>(out);
        });
        out.flush();
        if (!written || !out)
            return failed(err, {ToolFailure::Kind::CsvNotWritten});
    } else if (const ToolStep written = exportToFile(db, level, output); !written) {
        return failed(err, written.error());
    }
    if (workbookKindForName(output) == WorkbookKind::Ods)
        warnOdsUnkept(db, level, err);
    const UnsavedChanges unsaved = unsavedChanges(path);
    if (unsaved.present)
        err << unsavedWarning(unsaved) << toolwords::exportedWhatIsInTheFile() << "\n";
    if (file.reading().has(questionfile::Damage::EndsEarly)) {
        for (const Finding& f : problems)
            if (f.check == Check::EndsEarly)
                err << toolwords::exportedWhatCouldBeRead(catalogue::describe(f, db));
        return ExitProblems;
    }
    return ExitOk;
}

// Another program holds the file (the editor keeps its database locked while it is open).
bool heldElsewhere(const QString& path) {
    // A flock belongs to one opening of the file, so this new descriptor would also clash with an
    // exclusive lock taken by this very process. The answer serves to choose a message after an
    // open has failed; it reserves nothing, as the holder may let go at any moment. A file that
    // cannot be opened counts as not held.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    // LOCK_NB makes the call return at once with EWOULDBLOCK instead of waiting. If the shared
    // lock is granted, the close below gives it up again.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

// The input of an import, opened: a file, or standard input kept in a temporary file first, so
// that it can be read twice (the encoding is found on a first pass) and its size is known.
struct Input {
    QString name; // as messages name it
    QFile file;
    QTemporaryFile spool;
    QIODevice* device = nullptr;
    qint64 size = 0;
};

// Keeps what a descriptor gives, to its end, in the input's temporary file.
ToolStep spool(int fd, Input& input) {
    const auto fails = [&](ToolFailure::Kind kind) {
        return failWith(ToolFailure{kind, local(input.name), errno});
    };
    if (!input.spool.open())
        return fails(ToolFailure::Kind::InputNotSpooled);
    char piece[1 << 16];
    for (;;) {
        const ssize_t n = retried([&] { return ::read(fd, piece, sizeof piece); });
        if (n < 0)
            return fails(ToolFailure::Kind::InputUnreadable);
        if (n == 0)
            break;
        if (input.spool.write(piece, n) != n)
            return fails(ToolFailure::Kind::InputNotSpooled);
    }
    input.size = input.spool.size();
    input.spool.seek(0);
    input.device = &input.spool;
    return {};
}

// Standard input, a pipe or a device is kept in a temporary file first.
ToolStep openInput(const QString& path, Input& input) {
    if (isStandardStream(path)) {
        input.name = QStringLiteral("standardni ulaz");
        return spool(STDIN_FILENO, input);
    }
    input.name = path;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int e = fd < 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : errno;
        if (fd >= 0)
            ::close(fd);
        return failWith(ToolFailure{ToolFailure::Kind::FileUnreadable, local(path), e});
    }
    if (!S_ISREG(st.st_mode)) {
        input.name = "Datoteka " + path;
        ToolStep kept = spool(fd, input);
        ::close(fd);
        input.name = path;
        return kept;
    }
    if (!input.file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return failWith(ToolFailure{ToolFailure::Kind::FileUnreadable, local(path)});
    }
    input.size = st.st_size;
    input.device = &input.file;
    return {};
}

// "ulaz.csv, red 12" / "ulaz.csv, red 12 (u tabeli red 10)" / "ulaz.xlsx, list "nivo I", red 5,
// kolona C": the place as the file and the spreadsheet both show it.
std::string describePlace(const QString& input, const Place& place) {
    std::string out = local(input);
    if (!place.sheet.empty())
        out += ", list \"" + place.sheet + "\"";
    if (place.line > 0) {
        out += ", red " + std::to_string(place.line);
        if (place.row != place.line)
            out += " (u tabeli red " + std::to_string(place.row) + ")";
    } else if (place.row > 0) {
        out += ", red " + std::to_string(place.row);
    }
    if (place.column >= 0)
        out += ", kolona " + columnLetters(place.column);
    return out;
}

int uvezi(FileOps& ops, const QString& path, const QString& inputPath, int level,
          TextEncoding encoding, std::ostream& out, std::ostream& err) {
    Input input;
    if (const ToolStep opened = openInput(inputPath, input); !opened)
        return failed(err, opened.error());

    // The database is held from here to the save, as the editor holds it: nobody can change it in
    // between. A file that is missing is created only once every row has passed.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const std::string fileName = local(QFile::encodeName(absolute));
    // An empty file is taken as a missing one: opening it would write the empty database.
    const bool existed = QFileInfo::exists(absolute) && QFileInfo(absolute).size() > 0;
    Database db;
    DatabaseFile file(db, ops);
    LevelCounts counts{};
    if (existed) {
        const OpenResult opened = file.open(fileName);
        if (!opened.holdsFile())
            return failed(err, {heldElsewhere(absolute) ? ToolFailure::Kind::DatabaseHeld
                                                        : ToolFailure::Kind::DatabaseNotWritable,
                                local(absolute)});
        if (opened.outcome == OpenResult::Outcome::Foreign)
            if (const ContentKind content = contentKindOf(absolute);
                content != ContentKind::Binary) {
                // The database and the input given the other way round, most likely.
                ToolFailure notOne{ToolFailure::Kind::DatabaseNotOne, local(absolute)};
                notOne.content = content;
                return failed(err, notOne);
            }
        if (opened.outcome == OpenResult::Outcome::Foreign ||
            opened.outcome == OpenResult::Outcome::Damaged)
            return failed(
                err, {ToolFailure::Kind::DatabaseUnfit, {}, 0, catalogue::notice(opened).text});
        if (const Notice told = catalogue::notice(opened);
            opened.outcome == OpenResult::Outcome::Created && !told.isEmpty())
            return failed(err, {ToolFailure::Kind::Told, {}, 0, told.text});
        // Writing the file now would leave the editor's record of unsaved changes behind it: the
        // editor's next start would set those changes aside as belonging to an older file.
        const UnsavedChanges unsaved = unsavedChanges(absolute);
        if (unsaved.present)
            return failed(err, {ToolFailure::Kind::UnsavedChanges, local(absolute), 0,
                                unsaved.since, unsaved.record});
        counts = db.counts();
    }

    Importer importer(level, counts);
    Progress progress(err);
    const RowSink take = [&](SheetRow&& row) {
        importer.take(std::move(row));
        return true;
    };
    // A workbook is known by what it holds, whatever its name; a database, a ZIP of something
    // else, UTF-16 or bytes that are no text would make lines of quote errors as a CSV.
    const std::optional<WorkbookKind> workbook = workbookKind(*input.device);
    if (!workbook) {
        const QByteArray head = input.device->peek(static_cast<qint64>(ContentHeadBytes));
        if (const ContentKind content =
                contentKind(head.constData(), static_cast<size_t>(head.size()));
            content != ContentKind::Text && content != ContentKind::Empty) {
            ToolFailure notOne{ToolFailure::Kind::InputNotASheet, local(input.name)};
            notOne.content = content;
            return failed(err, notOne);
        }
    }
    CsvFacts facts;
    std::string why;
    // A workbook's sheet is inflated on a thread of its own, which alone reads the file then.
    std::atomic<qint64> workbookRead{0};
    // The input is read on a second thread while its rows are taken here.
    const bool read = readBeside(
        [&](const RowSink& rows, const ProblemSink& problems, std::string& error) {
            return workbook ? readWorkbook(*input.device, rows, error, &workbookRead)
                            : readCsv(*input.device, encoding, rows, problems, facts, error);
        },
        [&] {
            return workbook ? workbookRead.load(std::memory_order_relaxed) : input.device->pos();
        },
        take,
        [&](const Place& place, std::string reason) { importer.refuse(place, std::move(reason)); },
        [&](qint64 at) { progress.show(toolwords::reading(local(input.name)), at, input.size); },
        why);
    progress.clear();
    if (!read)
        return failed(err, {ToolFailure::Kind::ImportUnreadable, local(input.name), 0, why});
    importer.finish(facts.lines);
    // Said with the outcome: above the refused rows, which it may explain, or above the count.
    const std::string readAs =
        facts.cp1250 ? toolwords::readAsCp1250(local(input.name)) : std::string();

    if (importer.refusedRows() > 0) {
        err << readAs;
        for (const RowNote& note : importer.listed())
            err << describePlace(input.name, note.place) << ": " << note.text << "\n";
        const size_t listed = std::min(importer.refusedRows(), Importer::ListedRows);
        if (importer.refusedRows() > listed)
            err << toolwords::moreRefused(importer.refusedRows() - listed, listed);
        err << toolwords::refused(importer.refusedRows(), local(absolute));
        return ExitProblems;
    }
    if (!existed) {
        const OpenResult opened = file.open(fileName);
        if (const Notice told = catalogue::notice(opened); !opened.holdsFile() || !told.isEmpty())
            return failed(err,
                          {ToolFailure::Kind::DatabaseNotCreated, local(absolute), 0, told.text});
    }
    size_t moreWarned = 0;
    const std::vector<RowNote> warnings = importer.warnings(db, moreWarned);
    // What the reading and the warnings let go of goes back to the system before the records are
    // made, rather than stay beside them in the heap (allocator-owned pages count as the
    // program's memory as much as used ones).
    malloc_trim(0);
    std::array<int, LevelCount + 1> added{}, firstLine{};
    for (const ImportQuestion& q : importer.questions())
        if (added[static_cast<size_t>(q.level)]++ == 0)
            firstLine[static_cast<size_t>(q.level)] = q.line;
    // A level that is empty takes its questions whole, as records viewing the importer's texts
    // where they stand (a delete of all its questions given back takes its records the same way),
    // rather than a copy of every text made, moved and freed again question by question; the save
    // then writes them from there. A level that holds questions gets each at its end.
    std::array<bool, LevelCount + 1> whole{};
    std::array<std::shared_ptr<QuestionList>, LevelCount + 1> stored;
    bool oneByOne = false;
    for (int l = 1; l <= LevelCount; ++l) {
        const bool some = added[static_cast<size_t>(l)] > 0;
        whole[static_cast<size_t>(l)] = some && db.count(l) == 0;
        oneByOne = oneByOne || (some && db.count(l) != 0);
    }
    // The rows taken are let go of before the records are made, when no level needs them: the
    // records keep the texts.
    const auto total = static_cast<long long>(importer.questions().size());
    for (int l = 1; l <= LevelCount; ++l)
        if (whole[static_cast<size_t>(l)])
            stored[static_cast<size_t>(l)] = importer.storedLevel(l, !oneByOne);
    for (int l = 1; l <= LevelCount; ++l) {
        if (!whole[static_cast<size_t>(l)])
            continue;
        if (db.apply(Command::restoreLevel(l, std::move(stored[static_cast<size_t>(l)])))
                .refused()) {
            ToolFailure row{ToolFailure::Kind::RowNotImported};
            row.line = firstLine[static_cast<size_t>(l)];
            return failed(err, row);
        }
    }
    for (const ImportQuestion& q : importer.questions()) {
        if (whole[static_cast<size_t>(q.level)])
            continue;
        Question question;
        const ImportTexts texts = importer.texts(q);
        for (int f = 0; f < Question::FieldCount; ++f)
            question.field(f) = texts[static_cast<size_t>(f)];
        // The importer refused every row the command would: a refusal here is the tool's fault,
        // and nothing is written.
        if (db.apply(Command::add(q.level, db.count(q.level), std::move(question))).refused()) {
            ToolFailure row{ToolFailure::Kind::RowNotImported};
            row.line = q.line;
            return failed(err, row);
        }
    }
    importer.releaseQuestions();
    const SaveResult saved = file.save();
    if (!saved.saved())
        return failed(err, {ToolFailure::Kind::Told, {}, 0, catalogue::notice(saved).text});
    out << readAs << toolwords::imported(total, local(absolute), added);
    if (!importer.inputNotes().empty()) {
        out << "Napomene o ulazu (uvezeno je, ali ovo je izostavljeno ili uzeto drugacije nego sto "
               "stoji):\n";
        for (const RowNote& note : importer.inputNotes())
            out << describePlace(input.name, note.place) << ": " << note.text << "\n";
        if (importer.moreInputNotes() > 0)
            out << "... i jos " << importer.moreInputNotes() << ".\n";
    }
    if (!warnings.empty()) {
        out << toolwords::warningsFollow();
        for (const RowNote& note : warnings)
            out << describePlace(input.name, note.place) << ": " << note.text << "\n";
        if (moreWarned > 0)
            out << toolwords::moreWarned(moreWarned);
    }
    return ExitOk;
}

} // namespace

// The option the parser did not know, as the user typed it ("--brzo", "-x"), without a value
// given after "=": the parser gives only its name.
QString typedOption(const QStringList& arguments, const QString& name) {
    for (const QString& a : arguments) {
        if (a == QLatin1String("--"))
            break;
        if (!a.startsWith(u'-') || a == QLatin1String("-"))
            continue;
        const QString typed = a.section(u'=', 0, 0);
        qsizetype dashes = 0;
        while (dashes < typed.size() && typed[dashes] == u'-')
            ++dashes;
        if (typed.mid(dashes) == name)
            return typed;
    }
    return QStringLiteral("--") + name;
}

// The option given last without the value it takes ("--nivo"), as the user typed it.
QString optionMissingItsValue(const QStringList& arguments) {
    for (qsizetype i = arguments.size() - 1; i >= 0; --i)
        if (arguments[i].startsWith(u'-') && arguments[i] != QLatin1String("-") &&
            !arguments[i].contains(u'='))
            return arguments[i];
    return QStringLiteral("--");
}

bool parseOptions(QCommandLineParser& parser, const QStringList& arguments, std::ostream& err) {
    if (parser.parse(QStringList{QStringLiteral("kvizomat-tool")} + arguments))
        return true;
    using Usage = UsageError::Kind;
    if (!parser.unknownOptionNames().isEmpty())
        err << words(
            UsageError{Usage::UnknownOption,
                       local(typedOption(arguments, parser.unknownOptionNames().front()))});
    else
        err << words(UsageError{Usage::MissingValue, local(optionMissingItsValue(arguments))});
    return false;
}

int runTool(const QStringList& arguments, std::ostream& out, std::ostream& err) {
    return runTool(arguments, out, err, systemFileOps());
}

bool databaseHeldElsewhere(const QString& path) {
    return heldElsewhere(path);
}

bool editorHasUnsavedChanges(const QString& path, std::string& since, std::string& record) {
    const UnsavedChanges u = unsavedChanges(path);
    since = u.since;
    record = u.record;
    return u.present;
}

bool readDatabaseFile(FileOps& ops, const QString& path,
                      std::shared_ptr<const unsigned char[]>& image, size_t& size,
                      std::ostream& err) {
    if (const ToolStep read = readWhole(ops, path, image, size); !read) {
        err << words(read.error());
        return false;
    }
    return true;
}

int runTool(const QStringList& arguments, std::ostream& out, std::ostream& err, FileOps& ops) {
    // Commands with options of their own (trazi.cpp, spoji.cpp); the help is the one for all.
    if (arguments.contains(QLatin1String("-h")) || arguments.contains(QLatin1String("--help"))) {
        out << HelpText;
        return ExitOk;
    }
    if (!arguments.isEmpty() && arguments.front() == QLatin1String("trazi"))
        return trazi(arguments.mid(1), out, err, ops);
    if (!arguments.isEmpty() && arguments.front() == QLatin1String("spoji"))
        return spoji(arguments.mid(1), out, err, ops);
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({"h", "help"}, "ova pomoc");
    const QCommandLineOption version({"v", "version"}, "verzija programa");
    const QCommandLineOption json("json", "izvestaj za programe");
    const QCommandLineOption nivo("nivo", "samo nivo N", "N");
    const QCommandLineOption output("o", "izvoz u datoteku", "IZLAZ.csv");
    const QCommandLineOption kodiranje("kodiranje", "kodiranje CSV datoteke", "KOD");
    const QCommandLineOption pravopis("pravopis", "i pravopis");
    parser.addOptions({help, version, json, nivo, output, kodiranje, pravopis});
    using Usage = UsageError::Kind;
    const auto usage = [&err](Usage kind, std::string given = {}) {
        err << words(UsageError{kind, std::move(given)});
        return ExitFailure;
    };
    if (!parser.parse(QStringList{QStringLiteral("kvizomat-tool")} + arguments)) {
        if (!parser.unknownOptionNames().isEmpty())
            return usage(Usage::UnknownOption,
                         local(typedOption(arguments, parser.unknownOptionNames().front())));
        return usage(Usage::MissingValue, local(optionMissingItsValue(arguments)));
    }
    if (parser.isSet(help)) {
        out << HelpText;
        return ExitOk;
    }
    if (parser.isSet(version)) {
        out << "kvizomat-tool " << KV_VERSION << "\n";
        return ExitOk;
    }
    const QStringList args = parser.positionalArguments();
    if (args.isEmpty())
        return usage(Usage::MissingCommand);
    const QString command = args.front();
    const int wanted = command == QLatin1String("uvezi") ? 3 : 2;
    if (command != QLatin1String("proveri") && command != QLatin1String("statistika") &&
        command != QLatin1String("izvezi") && command != QLatin1String("uvezi"))
        return usage(Usage::UnknownCommand, local(command));
    if (args.size() < wanted)
        return usage(args.size() == 1 ? Usage::MissingDatabase : Usage::MissingInput);
    if (args.size() > wanted)
        return usage(Usage::ExtraArguments, local(args.mid(wanted).join(u' ')));

    const bool reports =
        command == QLatin1String("proveri") || command == QLatin1String("statistika");
    if (parser.isSet(json) && !reports)
        return usage(Usage::JsonOnlyWith);
    if (parser.isSet(nivo) && reports)
        return usage(Usage::LevelOnlyWith);
    if (parser.isSet(pravopis) && command != QLatin1String("proveri"))
        return usage(Usage::SpellingOnlyWith);
    if (parser.isSet(output) && command != QLatin1String("izvezi"))
        return usage(Usage::OutputOnlyWith);
    if (parser.isSet(kodiranje) && command != QLatin1String("uvezi"))
        return usage(Usage::EncodingOnlyWith);
    TextEncoding encoding = TextEncoding::Detect;
    if (parser.isSet(kodiranje)) {
        const QString v = parser.value(kodiranje).toLower();
        if (v == QLatin1String("utf-8") || v == QLatin1String("utf8"))
            encoding = TextEncoding::Utf8;
        else if (v == QLatin1String("windows-1250") || v == QLatin1String("cp1250") ||
                 v == QLatin1String("1250"))
            encoding = TextEncoding::Cp1250;
        else
            return usage(Usage::BadEncoding);
    }
    if (command == QLatin1String("uvezi") && isStandardStream(args[1]))
        return usage(Usage::DatabaseStdin);
    int level = 0;
    if (parser.isSet(nivo)) {
        const QString v = parser.value(nivo);
        if (v.size() != 1 || v[0] < u'1' || v[0] > u'4')
            return usage(Usage::BadLevel);
        level = v[0].unicode() - u'0';
    }

    if (command == QLatin1String("proveri"))
        return proveri(ops, args[1], parser.isSet(json), parser.isSet(pravopis), out, err);
    if (command == QLatin1String("statistika"))
        return statistika(ops, args[1], parser.isSet(json), out, err);
    if (command == QLatin1String("izvezi"))
        return izvezi(ops, args[1], level, parser.value(output), out, err);
    return uvezi(ops, args[1], args[2], level, encoding, out, err);
}
