#include "tool.h"

#include "csvio.h"
#include "importer.h"
#include "inorder.h"
#include "spoji.h"
#include "trazi.h"
#include "workbook.h"

#include "catalogue/catalogue.h"
#include "core/categories.h"
#include "core/checks.h"
#include "core/database.h"
#include "core/journal.h"
#include "core/plural.h"
#include "core/questionlist.h"
#include "core/similar.h"
#include "format/cp1250.h"
#include "format/fileops.h"
#include "format/heldfile.h"
#include "format/parallel.h"
#include "format/prefault.h"

#include <QCommandLineParser>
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
    "  proveri DATOTEKA\n"
    "      Proverava bazu pre slanja i navodi, sa nivoom i rednim brojem pitanja, sve sto\n"
    "      moze da smeta: tudju ili ostecenu datoteku, tabelu polozaja koja ne odgovara,\n"
    "      visak bajtova na kraju, prazno pitanje, odgovor ili neki od prva tri netacna,\n"
    "      tacan odgovor medju netacnim, isti netacan odgovor dva puta, isto pitanje dva\n"
    "      puta (velika i mala slova, i ona sa kvacicom, i razmaci se ne razlikuju),\n"
    "      razmak na pocetku ili kraju teksta, tekst duzi od 254 (pitanje) ili 60\n"
    "      (odgovori) znakova i kategoriju koje nema medju ponudjenim. Ako urednik ima\n"
    "      nesacuvane izmene koje nisu u datoteci, to kaze na pocetku.\n"
    "  statistika DATOTEKA\n"
    "      Broj pitanja po nivoima i po kategorijama i broj nalaza svake provere.\n"
    "  izvezi DATOTEKA [--nivo N] [-o IZLAZ]\n"
    "      Pise pitanja kao CSV (UTF-8), red po pitanje, redom kojim su u bazi, sa\n"
    "      zaglavljem nivo,pitanje,odgovor,netacan1,...,netacan6,kategorija. Uz\n"
    "      -o IZLAZ.xlsx ili -o IZLAZ.ods pise radnu svesku u kojoj je svaka celija\n"
    "      tekst, pa je tabela ne pretvara u datum, broj ili formulu. Nova datoteka\n"
    "      zamenjuje staru tek kad je cela upisana.\n"
    "  uvezi DATOTEKA ULAZ [--nivo N] [--kodiranje KOD]\n"
    "      Dodaje pitanja iz CSV datoteke ili radne sveske (.xlsx, .ods) na kraj\n"
    "      njihovih nivoa (kolona nivo: 1 do 4 ili I do IV, ili --nivo za sve redove).\n"
    "      Svaki red se proverava kao u dijalogu za unos; ako ijedan red ne valja,\n"
    "      nista se ne upisuje, a losi redovi (prvih 100) se navode sa brojem reda. CSV\n"
    "      moze biti u UTF-8 ili u Windows-1250 (prepoznaje se samo), sa separatorom\n"
    "      \",\" ili \";\" (i sa prvim redom \"sep=;\"). Posle uvoza navodi upozorenja:\n"
    "      ono sto ce proveri naci u uvezenim pitanjima. Baza otvorena u uredniku, ili\n"
    "      sa nesacuvanim izmenama iz urednika, se ne menja.\n"
    "\n"
    "DATOTEKA (uz proveri i statistika) i ULAZ mogu biti \"-\": standardni ulaz.\n"
    "\n"
    "Opcije:\n"
    "  --json          izvestaj za programe (uz proveri i statistika)\n"
    "  --nivo N        samo nivo N: 1 (nivo I, najtezi) do 4 (nivo IV, najlaksi)\n"
    "  -o IZLAZ        izvoz u datoteku (.csv, .xlsx ili .ods) umesto na standardni\n"
    "                  izlaz\n"
    "  --kodiranje KOD CSV za uvoz je u kodiranju KOD: utf-8 ili windows-1250\n"
    "  -h, --help      ova pomoc\n"
    "  -v, --version   verzija programa\n"
    "\n"
    "Izlazni kod: 0 sve je u redu; 1 nadjeni su problemi, redovi su odbijeni ili\n"
    "urednik ima nesacuvane izmene; 2 datoteka se ne moze procitati ili upisati, ili\n"
    "komanda nije dobro zadata.\n";

// Where a buffer of size bytes is split in two for two threads: near the middle, on a 2 MiB
// boundary of memory where there is one, so that each half faults in whole large pages.
size_t splitPoint(const unsigned char* buffer, size_t size) {
    constexpr uintptr_t huge = uintptr_t{2} << 20;
    const auto middle = reinterpret_cast<uintptr_t>(buffer) + size / 2;
    const uintptr_t aligned = (middle + huge - 1) & ~(huge - 1);
    const size_t split = static_cast<size_t>(aligned - reinterpret_cast<uintptr_t>(buffer));
    return split <= size ? split : size / 2;
}

std::string local(const QString& s) {
    return s.toStdString();
}

// "-" names standard input (or output) rather than a file.
bool isStandardStream(const QString& path) {
    return path == QLatin1String("-");
}

// What the system says of a failed call, in the program's words.
std::string systemError(int e) {
    switch (e) {
    case ENOENT:
        return "ne postoji";
    case EACCES:
    case EPERM:
        return "nema dozvole";
    case EISDIR:
        return "to je folder";
    case ENOTDIR:
        return "deo putanje nije folder";
    case ENOSPC:
        return "na disku nema mesta";
    case EDQUOT:
        return "prekoracena je kvota na disku";
    case EROFS:
        return "disk je samo za citanje";
    case EIO:
        return "greska diska pri citanju ili pisanju";
    case ENAMETOOLONG:
        return "ime je predugacko";
    case ELOOP:
        return "previse simbolickih veza u putanji";
    case EMFILE:
    case ENFILE:
        return "otvoreno je previse datoteka";
    case ENOMEM:
        return "nema dovoljno memorije";
    case EFBIG:
        return "datoteka bi bila prevelika";
    case EBUSY:
    case ETXTBSY:
        return "datoteka je zauzeta";
    case EEXIST:
        return "vec postoji";
    case EPIPE:
        return "izlaz je zatvoren";
    case ENXIO:
    case ENODEV:
        return "uredjaj ne postoji";
    default:
        return "sistemska greska " + std::to_string(e);
    }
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
bool readWhole(FileOps& ops, const QString& path, std::shared_ptr<const unsigned char[]>& image,
               size_t& size, std::ostream& err) {
    if (isStandardStream(path)) {
        int e = 0;
        if (!readStream(STDIN_FILENO, image, size, e)) {
            err << "Standardni ulaz se ne moze procitati: " << systemError(e) << ".\n";
            return false;
        }
        return true;
    }
    const QByteArray name = QFile::encodeName(path);
    const int fd =
        retried([&] { return ops.open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY, 0); });
    struct stat st {};
    if (fd < 0 || ops.fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int e = fd < 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : errno;
        if (fd >= 0)
            ops.close(fd);
        err << "Datoteka " << local(path) << " se ne moze procitati: " << systemError(e) << ".\n";
        return false;
    }
    std::shared_ptr<unsigned char[]> bytes;
    try {
        bytes = std::make_shared_for_overwrite<unsigned char[]>(static_cast<size_t>(st.st_size));
    } catch (const std::bad_alloc&) {
        ops.close(fd);
        err << "Datoteka " << local(path) << " je prevelika: nema dovoljno memorije.\n";
        return false;
    }
    // The two halves at once, each faulted in and read by its own thread: most of the time goes
    // to the memory, not the reading. A file that has become shorter meanwhile is taken as far as
    // the reads found it.
    const size_t want = static_cast<size_t>(st.st_size);
    const size_t split = splitPoint(bytes.get(), want);
    size_t done = 0, doneSecond = 0;
    int e = 0, eSecond = 0;
    runBoth(
        want >= (size_t{1} << 20),
        [&] {
            prefault(bytes.get() + split, want - split);
            eSecond = readAt(ops, fd, split, bytes.get() + split, want - split, doneSecond);
        },
        [&] {
            prefault(bytes.get(), split);
            e = readAt(ops, fd, 0, bytes.get(), split, done);
        });
    ops.close(fd);
    if (e == 0 && done == split) {
        e = eSecond;
        done += doneSecond;
    }
    if (e != 0) {
        err << "Datoteka " << local(path) << " se ne moze procitati: " << systemError(e) << ".\n";
        return false;
    }
    image = std::move(bytes);
    size = done;
    return true;
}

// Changes the editor has made to a database and not saved: a record of them beside the file
// that belongs to the file as it is now (the editor was killed, or is running). The file alone
// does not hold them, and the editor's next start offers them back.
struct UnsavedChanges {
    bool present = false;
    std::string since;  // when the first of them was made, as the editor shows it
    std::string record; // the record's name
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
    if (reading.state != journal::Reading::State::Read || ::stat(name.c_str(), &st) != 0 ||
        !journal::pendingFrom(reading, FileIdentity::of(st), first) ||
        first == reading.records.size())
        return {};
    found.present = true;
    found.since = catalogue::shownTime(reading.firstChange);
    return found;
}

std::string unsavedWarning(const UnsavedChanges& u) {
    return "Upozorenje: urednik ima nesacuvane izmene od " + u.since +
           " koje nisu u ovoj datoteci (zapisane su u " + u.record +
           "). Otvorite bazu u uredniku i sacuvajte ih ili odbacite.";
}

QJsonValue unsavedJson(const UnsavedChanges& u) {
    if (!u.present)
        return QJsonValue::Null;
    return QJsonObject{{"od", QString::fromStdString(u.since)},
                       {"zapis", QString::fromStdString(u.record)}};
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
    if (f.level == 0) {
        out += "datoteka";
        return;
    }
    out += "nivo ";
    out += levelName(f.level);
    if (f.row != 0) {
        out += ", pitanje ";
        char digits[16];
        out.append(digits, std::to_chars(std::begin(digits), std::end(digits), f.row).ptr);
    }
}

QJsonObject findingJson(const Finding& f, const LoadedDatabase& db) {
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

QJsonArray levelCountsJson(const LoadedDatabase& db) {
    QJsonArray a;
    for (int l = 1; l <= LevelCount; ++l)
        a.append(QJsonObject{{"nivo", l}, {"pitanja", db.count(l)}});
    return a;
}

void writeJson(std::ostream& out, const QJsonObject& o) {
    out << QJsonDocument(o).toJson(QJsonDocument::Indented).toStdString();
}

// The file read and every check run on it; false, with the reason told, when it cannot be read.
bool readAndCheck(FileOps& ops, const QString& path, LoadedDatabase& db, Findings& findings,
                  std::ostream& err) {
    std::shared_ptr<const unsigned char[]> image;
    size_t size = 0;
    if (!readWhole(ops, path, image, size, err))
        return false;
    findings = checkDatabase(image, size, db);
    // The similar pairs come after every other finding, as a list of their own.
    findings.add(Findings(similarPairs(db)));
    return true;
}

int proveri(FileOps& ops, const QString& path, bool json, std::ostream& out, std::ostream& err) {
    LoadedDatabase db;
    Findings findings;
    if (!readAndCheck(ops, path, db, findings, err))
        return ExitFailure;
    const UnsavedChanges unsaved = unsavedChanges(path);
    if (json) {
        QJsonArray list;
        for (const Finding& f : findings)
            list.append(findingJson(f, db));
        writeJson(out, QJsonObject{{"datoteka", path},
                                   {"baza", db.isDatabase},
                                   {"nesacuvane_izmene", unsavedJson(unsaved)},
                                   {"nivoi", levelCountsJson(db)},
                                   {"nalazi", list}});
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
        if (findings.empty() && unsaved.present)
            out << "U datoteci nista nije nadjeno, ali izmene iz urednika jos nisu u njoj.\n";
        else if (findings.empty())
            out << "Nista nije nadjeno: baza je spremna za slanje.\n";
        else
            out << "Nadjeno: " << findings.size() << ".\n";
    }
    out.flush();
    if (!out) {
        err << "Izvestaj se ne moze ispisati na standardni izlaz.\n";
        return ExitFailure;
    }
    return findings.empty() && !unsaved.present ? ExitOk : ExitProblems;
}

int statistika(FileOps& ops, const QString& path, bool json, std::ostream& out, std::ostream& err) {
    LoadedDatabase db;
    Findings findings;
    if (!readAndCheck(ops, path, db, findings, err))
        return ExitFailure;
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
            const std::string_view c = db.question(l, i).field(8);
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
                                   {"baza", db.isDatabase},
                                   {"nesacuvane_izmene", unsavedJson(unsaved)},
                                   {"nivoi", levelCountsJson(db)},
                                   {"ukupno", total},
                                   {"kategorije", cats},
                                   {"provere", checks}});
    } else {
        if (unsaved.present)
            out << unsavedWarning(unsaved) << "\n";
        out << "Pitanja po nivoima:\n";
        for (int l = 1; l <= LevelCount; ++l)
            out << "  nivo " << levelName(l) << ": " << db.count(l) << "\n";
        out << "  ukupno: " << total << "\n";
        out << "Pitanja po kategorijama:\n";
        for (const auto& [name, count] : categories)
            out << "  " << (name.empty() ? "(bez kategorije)" : local(fromCp1250(name))) << ": "
                << count << "\n";
        out << "Nalazi po proverama:\n";
        for (int c = 0; c < CheckKinds; ++c)
            out << "  " << catalogue::checkTitle(Check(c)) << ": "
                << perCheck[static_cast<size_t>(c)] << "\n";
    }
    out.flush();
    if (!out) {
        err << "Statistika se ne moze ispisati na standardni izlaz.\n";
        return ExitFailure;
    }
    return findings.empty() ? ExitOk : ExitProblems;
}

// Writes the export into a device, as a workbook of the kind given or as CSV: false, with why.
bool writeTo(QIODevice& device, std::optional<WorkbookKind> kind, const LoadedDatabase& db,
             int level, std::string& why) {
    if (kind)
        return writeWorkbook(*kind, db, level, device, why);
    return exportCsv(db, level, [&](const char* bytes, size_t size) {
        if (device.write(bytes, static_cast<qint64>(size)) == static_cast<qint64>(size))
            return true;
        why = "pisanje nije uspelo";
        return false;
    });
}

// The export into the file named: a new file is written beside the old one and put in its place
// only once it is whole, as the editor saves its database, so that an export stopped at any moment
// leaves the old file or the new one, never a mixture. A device or a pipe named as the output is
// written as a stream, as standard output is.
bool exportToFile(const LoadedDatabase& db, int level, const QString& output, std::string& why) {
    const QFileInfo info(output);
    const std::optional<WorkbookKind> kind = workbookKindForName(output);
    if (info.exists() && !info.isFile() && !info.isDir()) {
        if (kind) {
            why = "radna sveska se pise samo u datoteku, ne na uredjaj ili cev";
            return false;
        }
        const int fd =
            ::open(QFile::encodeName(output).constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) {
            why = systemError(errno);
            return false;
        }
        QFile stream;
        if (!stream.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered,
                         QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            why = systemError(errno);
            return false;
        }
        errno = 0;
        if (!writeTo(stream, kind, db, level, why)) {
            if (errno != 0)
                why = systemError(errno);
            return false;
        }
        return true;
    }
    // A link is followed: the file it leads to is replaced, and the link stays.
    if (info.isDir()) {
        why = systemError(EISDIR);
        return false;
    }
    const QString target = info.isSymLink() && info.exists() ? info.canonicalFilePath() : output;
    QSaveFile file(target);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        why = errno != 0 ? systemError(errno) : "pisanje nije uspelo";
        return false;
    }
    errno = 0;
    if (!writeTo(file, kind, db, level, why) || !file.commit()) {
        why = errno != 0 ? systemError(errno) : "pisanje nije uspelo";
        file.cancelWriting();
        return false;
    }
    return true;
}

int izvezi(FileOps& ops, const QString& path, int level, const QString& output, std::ostream& out,
           std::ostream& err) {
    if (!output.isEmpty() && QFileInfo(output).exists() &&
        QFileInfo(output).canonicalFilePath() == QFileInfo(path).canonicalFilePath()) {
        err << "CSV ne moze da se upise preko same baze " << local(path) << ".\n";
        return ExitFailure;
    }
    std::shared_ptr<const unsigned char[]> image;
    size_t size = 0;
    if (!readWhole(ops, path, image, size, err))
        return ExitFailure;
    LoadedDatabase db;
    const std::vector<Finding> problems = loadDatabase(image, size, db);
    if (!db.isDatabase) {
        err << "Datoteka " << local(path) << " nije baza pitanja: nista nije izvezeno.\n";
        return ExitFailure;
    }
    if (output.isEmpty() || isStandardStream(output)) {
        const bool written = exportCsv(db, level, [&out](const char* bytes, size_t size) {
            out.write(bytes, static_cast<std::streamsize>(size));
            return static_cast<bool>(out);
        });
        out.flush();
        if (!written || !out) {
            err << "CSV se ne moze ispisati na standardni izlaz.\n";
            return ExitFailure;
        }
    } else {
        std::string why;
        if (!exportToFile(db, level, output, why)) {
            err << "Datoteka " << local(output) << " se ne moze upisati: " << why
                << ". Nista nije izvezeno; ako je postojala, ostala je kakva je bila.\n";
            return ExitFailure;
        }
    }
    const UnsavedChanges unsaved = unsavedChanges(path);
    if (unsaved.present)
        err << unsavedWarning(unsaved) << " Izvezeno je ono sto je u datoteci.\n";
    if (!db.complete) {
        for (const Finding& f : problems)
            if (f.check == Check::EndsEarly)
                err << "Upozorenje: " << catalogue::describe(f, db)
                    << ". Izvezeno je samo ono sto se moze procitati.\n";
        return ExitProblems;
    }
    return ExitOk;
}

// Another program holds the file (the editor keeps its database locked while it is open).
bool heldElsewhere(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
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
bool spool(int fd, Input& input, std::ostream& err) {
    if (!input.spool.open()) {
        err << local(input.name)
            << " se ne moze sacuvati u privremenu datoteku: " << systemError(errno) << ".\n";
        return false;
    }
    char piece[1 << 16];
    for (;;) {
        const ssize_t n = retried([&] { return ::read(fd, piece, sizeof piece); });
        if (n < 0) {
            err << local(input.name) << " se ne moze procitati: " << systemError(errno) << ".\n";
            return false;
        }
        if (n == 0)
            break;
        if (input.spool.write(piece, n) != n) {
            err << local(input.name)
                << " se ne moze sacuvati u privremenu datoteku: " << systemError(errno) << ".\n";
            return false;
        }
    }
    input.size = input.spool.size();
    input.spool.seek(0);
    input.device = &input.spool;
    return true;
}

// Standard input, a pipe or a device is kept in a temporary file first.
bool openInput(const QString& path, Input& input, std::ostream& err) {
    if (isStandardStream(path)) {
        input.name = QStringLiteral("standardni ulaz");
        return spool(STDIN_FILENO, input, err);
    }
    input.name = path;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int e = fd < 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : errno;
        if (fd >= 0)
            ::close(fd);
        err << "Datoteka " << local(path) << " se ne moze procitati: " << systemError(e) << ".\n";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        input.name = "Datoteka " + path;
        const bool kept = spool(fd, input, err);
        ::close(fd);
        input.name = path;
        return kept;
    }
    if (!input.file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        err << "Datoteka " << local(path) << " se ne moze procitati.\n";
        return false;
    }
    input.size = st.st_size;
    input.device = &input.file;
    return true;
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

int uvezi(const QString& path, const QString& inputPath, int level, TextEncoding encoding,
          std::ostream& out, std::ostream& err) {
    Input input;
    if (!openInput(inputPath, input, err))
        return ExitFailure;

    // The database is held from here to the save, as the editor holds it: nobody can change it in
    // between. A file that is missing is created only once every row has passed.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const std::string fileName = local(QFile::encodeName(absolute));
    // An empty file is taken as a missing one: opening it would write the empty database.
    const bool existed = QFileInfo::exists(absolute) && QFileInfo(absolute).size() > 0;
    Database db;
    LevelCounts counts{};
    if (existed) {
        const OpenResult opened = db.open(fileName);
        if (!opened.holdsFile()) {
            if (heldElsewhere(absolute))
                err << "Baza " << local(absolute)
                    << " je otvorena u drugom programu (verovatno u Kvizomat Editoru). Zatvorite "
                       "ga pa pokusajte ponovo. Nista nije upisano.\n";
            else
                err << "Baza " << local(absolute)
                    << " se ne moze otvoriti za pisanje. Nista nije upisano.\n";
            return ExitFailure;
        }
        if (opened.outcome == OpenResult::Outcome::Foreign ||
            opened.outcome == OpenResult::Outcome::Damaged) {
            err << catalogue::notice(opened).text
                << " Nista nije upisano; proverite bazu komandom \"kvizomat-tool proveri\".\n";
            return ExitFailure;
        }
        if (const Notice told = catalogue::notice(opened);
            opened.outcome == OpenResult::Outcome::Created && !told.isEmpty()) {
            err << told.text << "\n";
            return ExitFailure;
        }
        // Writing the file now would leave the editor's record of unsaved changes behind it: the
        // editor's next start would set those changes aside as belonging to an older file.
        const UnsavedChanges unsaved = unsavedChanges(absolute);
        if (unsaved.present) {
            err << "Baza " << local(absolute) << " ima nesacuvane izmene iz urednika od "
                << unsaved.since << " (zapisane su u " << unsaved.record
                << "). Otvorite bazu u uredniku, sacuvajte ili odbacite izmene pa pokusajte "
                   "ponovo. Nista nije upisano.\n";
            return ExitFailure;
        }
        counts = db.counts();
    }

    Importer importer(level, counts);
    Progress progress(err);
    qint64 rowsRead = 0;
    const RowSink take = [&](SheetRow&& row) {
        importer.take(std::move(row));
        if ((++rowsRead & 1023) == 0)
            progress.show("Citam " + local(input.name) + ":", input.device->pos(), input.size);
        return true;
    };
    CsvFacts facts;
    std::string why;
    // A workbook is known by what it holds, whatever its name.
    const bool read = workbookKind(*input.device)
                          ? readWorkbook(*input.device, take, why)
                          : readCsv(
                                *input.device, encoding, take,
                                [&](const Place& place, std::string reason) {
                                    importer.refuse(place, std::move(reason));
                                },
                                facts, why);
    progress.clear();
    if (!read) {
        err << "Datoteka " << local(input.name) << " se ne moze procitati: " << why
            << ". Nista nije upisano.\n";
        return ExitFailure;
    }
    importer.finish(facts.lines);
    // Said with the outcome: above the refused rows, which it may explain, or above the count.
    const std::string readAs =
        facts.cp1250
            ? local(input.name) + " nije UTF-8: citana je kao Windows-1250 (drugacije: --kodiranje "
                                  "utf-8).\n"
            : std::string();

    if (importer.refusedRows() > 0) {
        err << readAs;
        for (const RowNote& note : importer.listed())
            err << describePlace(input.name, note.place) << ": " << note.text << "\n";
        const size_t listed = std::min(importer.refusedRows(), Importer::ListedRows);
        if (importer.refusedRows() > listed)
            err << "... i jos "
                << counted(static_cast<long long>(importer.refusedRows() - listed), "odbijen red",
                           "odbijena reda", "odbijenih redova")
                << " (navedeno je prvih " << listed << ").\n";
        err << "Odbijeno: "
            << counted(static_cast<long long>(importer.refusedRows()), "red", "reda", "redova")
            << ". Nista nije upisano u " << local(absolute) << ".\n";
        return ExitProblems;
    }
    if (!existed) {
        const OpenResult opened = db.open(fileName);
        if (const Notice told = catalogue::notice(opened); !opened.holdsFile() || !told.isEmpty()) {
            err << "Baza " << local(absolute) << " se ne moze napraviti";
            if (!told.text.empty())
                err << " (" << told.text << ")";
            err << ". Nista nije upisano.\n";
            return ExitFailure;
        }
    }
    size_t moreWarned = 0;
    const std::vector<RowNote> warnings = importer.warnings(db, moreWarned);
    std::array<int, LevelCount + 1> added{};
    for (const ImportQuestion& q : importer.questions()) {
        Question question;
        for (int f = 0; f < Question::FieldCount; ++f)
            question.field(f) = q.texts[static_cast<size_t>(f)];
        // The importer refused every row the command would: a refusal here is the tool's fault,
        // and nothing is written.
        if (db.apply(Command::add(q.level, db.count(q.level), std::move(question))).refused()) {
            err << "Red " << q.line << " ne moze da se uveze. Nista nije upisano.\n";
            return ExitFailure;
        }
        ++added[static_cast<size_t>(q.level)];
    }
    const SaveResult saved = db.save();
    if (!saved.saved()) {
        err << catalogue::notice(saved).text << "\n";
        return ExitFailure;
    }
    const auto total = static_cast<long long>(importer.questions().size());
    out << readAs << agreeing(total, "Uvezeno ", "Uvezena ", "Uvezeno ")
        << counted(total, "pitanje", "pitanja", "pitanja") << " u " << local(absolute) << " (";
    for (int l = 1; l <= LevelCount; ++l)
        out << (l > 1 ? ", " : "") << "nivo " << levelName(l) << ": "
            << added[static_cast<size_t>(l)];
    out << ").\n";
    if (!warnings.empty()) {
        out << "Upozorenja (uvezeno je, ali \"kvizomat-tool proveri\" ce ovo navesti):\n";
        for (const RowNote& note : warnings)
            out << describePlace(input.name, note.place) << ": " << note.text << "\n";
        if (moreWarned > 0)
            out << "... i jos "
                << counted(static_cast<long long>(moreWarned), "red", "reda", "redova")
                << " sa upozorenjima.\n";
    }
    return ExitOk;
}

} // namespace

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
    return readWhole(ops, path, image, size, err);
}

int runTool(const QStringList& arguments, std::ostream& out, std::ostream& err, FileOps& ops) {
    // Commands with options of their own (trazi.cpp, spoji.cpp).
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
    parser.addOptions({help, version, json, nivo, output, kodiranje});
    const auto usage = [&err](const std::string& what) {
        err << "kvizomat-tool: " << what << "\nPomoc: kvizomat-tool --help\n";
        return ExitFailure;
    };
    if (!parser.parse(QStringList{QStringLiteral("kvizomat-tool")} + arguments)) {
        if (!parser.unknownOptionNames().isEmpty())
            return usage("nepoznata opcija " + local(parser.unknownOptionNames().front()));
        return usage("opciji nedostaje vrednost");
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
        return usage("nedostaje komanda (proveri, statistika, izvezi ili uvezi)");
    const QString command = args.front();
    const int wanted = command == QLatin1String("uvezi") ? 3 : 2;
    if (command != QLatin1String("proveri") && command != QLatin1String("statistika") &&
        command != QLatin1String("izvezi") && command != QLatin1String("uvezi"))
        return usage("nepoznata komanda " + local(command));
    if (args.size() < wanted)
        return usage("nedostaje " + std::string(args.size() == 1
                                                    ? "datoteka baze"
                                                    : "ulaz (CSV datoteka ili radna sveska)"));
    if (args.size() > wanted)
        return usage("visak argumenata: " + local(args.mid(wanted).join(u' ')));

    const bool reports =
        command == QLatin1String("proveri") || command == QLatin1String("statistika");
    if (parser.isSet(json) && !reports)
        return usage("--json ide samo uz proveri i statistika");
    if (parser.isSet(nivo) && reports)
        return usage("--nivo ide samo uz izvezi i uvezi");
    if (parser.isSet(output) && command != QLatin1String("izvezi"))
        return usage("-o ide samo uz izvezi");
    if (parser.isSet(kodiranje) && command != QLatin1String("uvezi"))
        return usage("--kodiranje ide samo uz uvezi");
    TextEncoding encoding = TextEncoding::Detect;
    if (parser.isSet(kodiranje)) {
        const QString v = parser.value(kodiranje).toLower();
        if (v == QLatin1String("utf-8") || v == QLatin1String("utf8"))
            encoding = TextEncoding::Utf8;
        else if (v == QLatin1String("windows-1250") || v == QLatin1String("cp1250") ||
                 v == QLatin1String("1250"))
            encoding = TextEncoding::Cp1250;
        else
            return usage("--kodiranje mora biti utf-8 ili windows-1250");
    }
    if (command == QLatin1String("uvezi") && isStandardStream(args[1]))
        return usage("baza ne moze biti standardni ulaz; \"-\" moze biti ulaz za uvoz");
    int level = 0;
    if (parser.isSet(nivo)) {
        const QString v = parser.value(nivo);
        if (v.size() != 1 || v[0] < u'1' || v[0] > u'4')
            return usage("--nivo mora biti 1, 2, 3 ili 4");
        level = v[0].unicode() - u'0';
    }

    if (command == QLatin1String("proveri"))
        return proveri(ops, args[1], parser.isSet(json), out, err);
    if (command == QLatin1String("statistika"))
        return statistika(ops, args[1], parser.isSet(json), out, err);
    if (command == QLatin1String("izvezi"))
        return izvezi(ops, args[1], level, parser.value(output), out, err);
    return uvezi(args[1], args[2], level, encoding, out, err);
}
