/*
 * Runs four commands on a question database: check it, count its questions, export them to CSV and
 * import more from CSV. runTool validates the command line before any file is touched, then calls
 * one command function, which puts results on out and messages on err and returns the exit code.
 * The two reports and the export read the file into memory without a lock and work on that image.
 * The import goes through Database instead, and adds its rows only when none of them has been
 * refused.
 */
#include "tool.h"

#include "csvio.h"
#include "inorder.h"

#include "core/categories.h"
#include "core/checks.h"
#include "core/database.h"
#include "core/parallel.h"
#include "format/cp1250.h"
#include "format/fileops.h"
#include "format/heldfile.h"
#include "format/prefault.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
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
    "      puta (velika i mala slova i razmaci se ne razlikuju), razmak na pocetku ili\n"
    "      kraju teksta, tekst duzi od 254 (pitanje) ili 60 (odgovori) znakova i\n"
    "      kategoriju koje nema medju ponudjenim.\n"
    "  statistika DATOTEKA\n"
    "      Broj pitanja po nivoima i po kategorijama i broj nalaza svake provere.\n"
    "  izvezi DATOTEKA [--nivo N] [-o IZLAZ.csv]\n"
    "      Pise pitanja kao CSV (UTF-8), red po pitanje, redom kojim su u bazi, sa\n"
    "      zaglavljem nivo,pitanje,odgovor,netacan1,...,netacan6,kategorija.\n"
    "  uvezi DATOTEKA ULAZ.csv [--nivo N]\n"
    "      Dodaje pitanja iz CSV datoteke na kraj njihovih nivoa (kolona nivo, ili --nivo\n"
    "      za sve redove). Svaki red se proverava kao u dijalogu za unos; ako ijedan red\n"
    "      ne valja, nista se ne upisuje, a svi losi redovi se navode sa brojem reda.\n"
    "      Separator moze biti \",\" ili \";\". Baza otvorena u uredniku se ne menja.\n"
    "\n"
    "Opcije:\n"
    "  --json          izvestaj za programe (uz proveri i statistika)\n"
    "  --nivo N        samo nivo N: 1 (nivo I, najtezi) do 4 (nivo IV, najlaksi)\n"
    "  -o IZLAZ.csv    izvoz u datoteku umesto na standardni izlaz\n"
    "  -h, --help      ova pomoc\n"
    "  -v, --version   verzija programa\n"
    "\n"
    "Izlazni kod: 0 sve je u redu; 1 nadjeni su problemi ili su redovi odbijeni;\n"
    "2 datoteka se ne moze procitati ili upisati, ili komanda nije dobro zadata.\n";

// Where a buffer of size bytes is split in two for two threads: near the middle, on a 2 MiB
// boundary of memory where there is one, so that each half faults in whole large pages.
size_t splitPoint(const unsigned char* buffer, size_t size) {
    constexpr uintptr_t huge = uintptr_t{2} << 20;
    const auto middle = reinterpret_cast<uintptr_t>(buffer) + size / 2;
    // Rounds the middle address up to a multiple of 2 MiB. For 8 MiB starting at address 1 MiB the
    // middle is 5 MiB, rounded up to 6 MiB, so the split is 5 MiB into the buffer.
    const uintptr_t aligned = (middle + huge - 1) & ~(huge - 1);
    const size_t split = static_cast<size_t>(aligned - reinterpret_cast<uintptr_t>(buffer));
    // In a small buffer the next boundary can lie past the end, and the plain half is used. For
    // 512 KiB at address 1 MiB the boundary is at 2 MiB, so the split falls back to 256 KiB.
    return split <= size ? split : size / 2;
}

// Gives UTF-8 whatever the locale, as the streams are meant to carry.
std::string local(const QString& s) {
    return s.toStdString();
}

// The whole file, read without taking its hold: reading is harmless while the editor has it open,
// and what is checked or exported is what would be handed on.
bool readWhole(const QString& path, std::shared_ptr<const unsigned char[]>& image, size_t& size,
               std::ostream& err) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // Opening a folder for reading succeeds, so that case is told from the file's mode and not
        // from errno. The code is picked before close, which may change errno.
        const int e = fd < 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : errno;
        if (fd >= 0)
            ::close(fd);
        err << "Datoteka " << local(path) << " se ne moze procitati: "
            << (e == ENOENT   ? "ne postoji"
                : e == EACCES ? "nema dozvole"
                : e == EISDIR ? "to je folder"
                              : std::strerror(e))
            << ".\n";
        return false;
    }
    std::shared_ptr<unsigned char[]> bytes;
    try {
        // Left uninitialized on purpose: zeroing would touch every page on this thread before the
        // two halves could share that work.
        bytes = std::make_shared_for_overwrite<unsigned char[]>(static_cast<size_t>(st.st_size));
    } catch (const std::bad_alloc&) {
        ::close(fd);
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
    // Each half has its own count and error variable, so the two functions share nothing they
    // write and need no lock. The results are put together only after both are done.
    runBoth(
        want >= (size_t{1} << 20),
        [&] {
            prefault(bytes.get() + split, want - split);
            eSecond =
                readAt(systemFileOps(), fd, split, bytes.get() + split, want - split, doneSecond);
        },
        [&] {
            prefault(bytes.get(), split);
            e = readAt(systemFileOps(), fd, 0, bytes.get(), split, done);
        });
    ::close(fd);
    // The second half counts only when the first came back full, since otherwise unread bytes
    // would lie in the middle of the image. With a split of 4 MiB and 3 MiB read before it, the
    // size becomes 3 MiB and whatever the second half met is ignored.
    if (e == 0 && done == split) {
        e = eSecond;
        done += doneSecond;
    }
    if (e != 0) {
        err << "Datoteka " << local(path) << " se ne moze procitati: " << std::strerror(e) << ".\n";
        return false;
    }
    image = std::move(bytes);
    // The size is what was read, which can be less than the buffer holds; the bytes beyond it are
    // uninitialized, so callers must go by this number.
    size = done;
    return true;
}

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

// A key that does not apply is left out instead of being written as 0, so a program reading the
// report must allow for its absence. Level and row use 0 for none, but field 0 is a real field,
// which is why that test is for negative numbers.
QJsonObject findingJson(const Finding& f, const LoadedDatabase& db) {
    QJsonObject o;
    o["provera"] = QString::fromLatin1(checkName(f.check));
    if (f.level)
        o["nivo"] = f.level;
    if (f.row)
        o["pitanje"] = f.row;
    if (f.field >= 0)
        o["polje"] = QString::fromLatin1(fieldName(f.field));
    if (f.otherLevel)
        o["isto_kao"] = QJsonObject{{"nivo", f.otherLevel}, {"pitanje", f.otherRow}};
    o["poruka"] = QString::fromStdString(describe(f, db));
    return o;
}

QJsonArray levelCountsJson(const LoadedDatabase& db) {
    QJsonArray a;
    // Levels are numbered from 1, and a level without questions is still listed with 0.
    for (int l = 1; l <= LevelCount; ++l)
        a.append(QJsonObject{{"nivo", l}, {"pitanja", db.count(l)}});
    return a;
}

// QJsonObject keeps its keys sorted, so they come out in that order and not in the order they were
// inserted by the callers.
void writeJson(std::ostream& out, const QJsonObject& o) {
    out << QJsonDocument(o).toJson(QJsonDocument::Indented).toStdString();
}

// The file read and every check run on it; false, with the reason told, when it cannot be read.
bool readAndCheck(const QString& path, LoadedDatabase& db, Findings& findings, std::ostream& err) {
    std::shared_ptr<const unsigned char[]> image;
    size_t size = 0;
    if (!readWhole(path, image, size, err))
        return false;
    // A file that could be read but is no database still counts as success here: the findings and
    // db.isDatabase tell that, and the exit code comes from the findings.
    findings = checkDatabase(image, size, db);
    return true;
}

int proveri(const QString& path, bool json, std::ostream& out, std::ostream& err) {
    LoadedDatabase db;
    Findings findings;
    if (!readAndCheck(path, db, findings, err))
        return ExitFailure;
    if (json) {
        QJsonArray list;
        for (const Finding& f : findings)
            list.append(findingJson(f, db));
        writeJson(out, QJsonObject{{"datoteka", path},
                                   {"baza", db.isDatabase},
                                   {"nivoi", levelCountsJson(db)},
                                   {"nalazi", list}});
    } else {
        // Made in pieces on two threads and handed on a piece at a time: a database with a
        // finding for every other question has a report of many megabytes, which need not be in
        // memory at once.
        writeInOrder(
            findings.size(), 2048,
            [&](size_t i, PieceBuffer& into) {
                // Two threads run this function at once, so each needs a line of its own; keeping
                // it between items also saves allocating one for each finding.
                thread_local std::string line;
                line.clear();
                appendPlace(line, findings[i]);
                line += ": ";
                describeInto(line, findings[i], db);
                line += '\n';
                into.append(line);
            },
            [&out](const char* bytes, size_t size) {
                // Returning false ends the formatting early. The stream stays failed, so the lines
                // printed after the report do nothing and main turns the state of std::cout into
                // exit code 2.
                out.write(bytes, static_cast<std::streamsize>(size));
                return static_cast<bool>(out);
            });
        if (findings.empty())
            out << "Nista nije nadjeno: baza je spremna za slanje.\n";
        else
            out << "Nadjeno: " << findings.size() << ".\n";
    }
    return findings.empty() ? ExitOk : ExitProblems;
}

int statistika(const QString& path, bool json, std::ostream& out, std::ostream& err) {
    LoadedDatabase db;
    Findings findings;
    if (!readAndCheck(path, db, findings, err))
        return ExitFailure;

    // The picker's names first, in its order, then any other category by its name.
    std::vector<std::pair<std::string, int>> categories;
    // Until the other categories are appended, an index here is the same as in CategoryNames, and
    // the counting loop relies on that. Names that no question uses stay in the list with 0.
    for (std::string_view name : CategoryNames)
        categories.emplace_back(name, 0);
    std::map<std::string, int> others;
    int total = 0;
    for (int l = 1; l <= LevelCount; ++l) {
        total += db.count(l);
        for (int i = 0; i < db.count(l); ++i) {
            // Field 8 is the category, still in Windows-1250 bytes. It is compared exactly, so a
            // name differing in case or by a space is counted as a category of its own.
            const std::string_view c = db.question(l, i).field(8);
            const auto it = std::find(CategoryNames.begin(), CategoryNames.end(), c);
            if (it != CategoryNames.end())
                ++categories[static_cast<size_t>(it - CategoryNames.begin())].second;
            else
                ++others[std::string(c)];
        }
    }
    // Appended only after the counting, in the map's order, which is by the bytes of the name and
    // not by the Serbian alphabet.
    for (auto& [name, count] : others)
        categories.emplace_back(name, count);
    // Indexed by the value of Check, so those values must run from 0 to CheckKinds - 1; the loops
    // below turn the index back into a Check.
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
                                   {"nivoi", levelCountsJson(db)},
                                   {"ukupno", total},
                                   {"kategorije", cats},
                                   {"provere", checks}});
    } else {
        out << "Pitanja po nivoima:\n";
        for (int l = 1; l <= LevelCount; ++l)
            out << "  nivo " << levelName(l) << ": " << db.count(l) << "\n";
        out << "  ukupno: " << total << "\n";
        out << "Pitanja po kategorijama:\n";
        // Questions without a category get a readable label here, while the JSON report gives
        // their name as an empty string.
        for (const auto& [name, count] : categories)
            out << "  " << (name.empty() ? "(bez kategorije)" : local(fromCp1250(name))) << ": "
                << count << "\n";
        out << "Nalazi po proverama:\n";
        for (int c = 0; c < CheckKinds; ++c)
            out << "  " << checkTitle(Check(c)) << ": " << perCheck[static_cast<size_t>(c)] << "\n";
    }
    return findings.empty() ? ExitOk : ExitProblems;
}

int izvezi(const QString& path, int level, const QString& output, std::ostream& out,
           std::ostream& err) {
    // Canonical paths resolve symbolic links and relative names, so the database is recognized
    // under another spelling too. The test for existence comes first because a missing file has an
    // empty canonical path, and two missing files would compare equal.
    if (!output.isEmpty() && QFileInfo(output).exists() &&
        QFileInfo(output).canonicalFilePath() == QFileInfo(path).canonicalFilePath()) {
        err << "CSV ne moze da se upise preko same baze " << local(path) << ".\n";
        return ExitFailure;
    }
    std::shared_ptr<const unsigned char[]> image;
    size_t size = 0;
    if (!readWhole(path, image, size, err))
        return ExitFailure;
    LoadedDatabase db;
    const std::vector<Finding> problems = loadDatabase(image, size, db);
    // Refused before the output is opened, so a wrong input leaves an earlier CSV as it was.
    if (!db.isDatabase) {
        err << "Datoteka " << local(path) << " nije baza pitanja: nista nije izvezeno.\n";
        return ExitFailure;
    }
    if (output.isEmpty() || output == QLatin1String("-")) {
        const bool written = exportCsv(db, level, [&out](const char* bytes, size_t size) {
            out.write(bytes, static_cast<std::streamsize>(size));
            return static_cast<bool>(out);
        });
        // Flushed here, so that bytes still in the buffer which cannot be written lead to a
        // message and not just to an exit code.
        out.flush();
        if (!written || !out) {
            err << "CSV se ne moze ispisati na standardni izlaz.\n";
            return ExitFailure;
        }
    } else {
        // The CSV is a copy to be read elsewhere, not the questions themselves: it is written
        // straight out, and removed again when that fails halfway. It is written over what the
        // file held, which is cut to the new length at the end, rather than into the file emptied
        // first: the file system flushes a file emptied and written again to the disk when it is
        // closed (a safeguard for programs that replace files that way), which a copy need not
        // wait for.
        const QByteArray name = QFile::encodeName(output);
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
        int e = fd < 0 ? errno : 0;
        struct stat st {};
        // Decides both the cut at the end and the removal after a failure. A pipe or a device has
        // no length to cut, and ftruncate on it would turn a good export into an error.
        const bool regular = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        size_t length = 0;
        // The callback leaves its error in e. If the export fails without one, EIO is put there,
        // because everything below goes by e alone.
        if (e == 0 && !exportCsv(db, level, [&](const char* bytes, size_t size) {
                while (size > 0) {
                    // One call may take only part of the bytes: if 60000 of 100000 are written,
                    // the next round offers the remaining 40000.
                    const ssize_t n = retried([&] { return ::write(fd, bytes, size); });
                    if (n <= 0) {
                        // A result of 0 sets no errno, so EIO stands in for it; an e of 0 would
                        // pass for success.
                        e = n < 0 ? errno : EIO;
                        return false;
                    }
                    bytes += n;
                    size -= static_cast<size_t>(n);
                    length += static_cast<size_t>(n);
                }
                return true;
            }))
            e = e ? e : EIO;
        // Removes what is left of a longer earlier file: when 3000 bytes are written over 5000,
        // the last 2000 go.
        if (e == 0 && regular && ::ftruncate(fd, static_cast<off_t>(length)) != 0)
            e = errno;
        // Some file systems report a failed write only at close, so its result counts too, but it
        // does not replace an earlier error.
        if (fd >= 0 && ::close(fd) != 0 && e == 0)
            e = errno;
        if (e != 0) {
            err << "Datoteka " << local(output) << " se ne moze upisati: " << std::strerror(e)
                << ".\n";
            // Only a file of the user's: a device or a pipe given as the output stays.
            if (regular)
                ::unlink(name.constData());
            return ExitFailure;
        }
    }
    // The CSV stays in place with what could be read, which is why this ends as problems found and
    // not as a failure.
    if (!db.complete) {
        for (const Finding& f : problems)
            if (f.check == Check::EndsEarly)
                err << "Upozorenje: " << f.message.view()
                    << ". Izvezeno je samo ono sto se moze procitati.\n";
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

// The steps depend on their order: the CSV is parsed, an existing database is opened for its
// counts, the room in the levels is checked, and all refused rows are reported together. Only
// after that is a missing database created, the questions added and the result saved, so a bad row
// ends the import before any question is added.
int uvezi(const QString& path, const QString& csvPath, int level, std::ostream& out,
          std::ostream& err) {
    QFile csvFile(csvPath);
    if (!csvFile.open(QIODevice::ReadOnly)) {
        err << "Datoteka " << local(csvPath)
            << " se ne moze procitati: " << local(csvFile.errorString()) << ".\n";
        return ExitFailure;
    }
    const QByteArray bytes = csvFile.readAll();
    // readAll returns the bytes it got even when reading broke off, so the error has to be asked
    // for separately, or a cut CSV would be imported as if whole.
    if (csvFile.error() != QFileDevice::NoError) {
        err << "Datoteka " << local(csvPath)
            << " se ne moze procitati: " << local(csvFile.errorString()) << ".\n";
        return ExitFailure;
    }
    std::vector<CsvError> errors;
    // Bad rows are collected in errors and do not end the import yet. A level of 0 means that
    // --nivo was not given and each row names its own in the nivo column.
    const std::vector<CsvQuestion> rows = readCsv(
        std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), level, errors);

    // The database is held from here to the save, as the editor holds it: nobody can change it in
    // between. A file that is missing is created only once every row has passed.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const std::string fileName = local(QFile::encodeName(absolute));
    // An empty file is taken as a missing one: opening it would write the empty database.
    const bool existed = QFileInfo::exists(absolute) && QFileInfo(absolute).size() > 0;
    Database db;
    // Indexed by level from 1, so element 0 is unused. For a missing database the counts stay 0,
    // and the check for room works before there is a file.
    std::array<int, LevelCount + 1> counts{};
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
        // Holding the file is not enough: questions must not be added to, and saved over, contents
        // that were not recognized as a sound database.
        if (opened.outcome == OpenResult::Outcome::Foreign ||
            opened.outcome == OpenResult::Outcome::Damaged) {
            err << opened.notice.text
                << " Nista nije upisano; proverite bazu komandom \"kvizomat-tool proveri\".\n";
            return ExitFailure;
        }
        // The test for an existing file was made before this open, so a newly created database is
        // still possible here. It is refused when a notice comes with it.
        if (opened.outcome == OpenResult::Outcome::Created && !opened.notice.isEmpty()) {
            err << opened.notice.text << "\n";
            return ExitFailure;
        }
        for (int l = 1; l <= LevelCount; ++l)
            counts[static_cast<size_t>(l)] = db.list(l).count();
    }
    checkLevelRoom(rows, counts, errors);
    if (!errors.empty()) {
        // The errors come from two passes, the parsing and the check for room, and are merged by
        // line here. The stable sort keeps several errors of one line in the order they were
        // found.
        std::stable_sort(errors.begin(), errors.end(),
                         [](const CsvError& a, const CsvError& b) { return a.line < b.line; });
        for (const CsvError& e : errors)
            err << local(csvPath) << ", red " << e.line << ": " << e.reason << "\n";
        err << "Odbijeno: " << errors.size() << ". Nista nije upisano u " << local(absolute)
            << ".\n";
        return ExitProblems;
    }
    if (!existed) {
        const OpenResult opened = db.open(fileName);
        // A notice is enough to refuse a new database, even when its file is held.
        if (!opened.holdsFile() || !opened.notice.isEmpty()) {
            err << "Baza " << local(absolute) << " se ne moze napraviti";
            if (!opened.notice.text.empty())
                err << " (" << opened.notice.text << ")";
            err << ". Nista nije upisano.\n";
            return ExitFailure;
        }
    }
    std::array<int, LevelCount + 1> added{};
    for (const CsvQuestion& q : rows) {
        const auto& t = q.texts;
        // The nine texts are in the order of the CSV's columns after nivo: the question, the
        // correct answer, six wrong ones and the category. The category is thus t[8], the same
        // number as the field counted in statistika.
        db.list(q.level).addQuestion(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8]);
        ++added[static_cast<size_t>(q.level)];
    }
    db.setModified(true);
    const SaveResult saved = db.save();
    if (!saved.saved()) {
        err << saved.notice.text << "\n";
        return ExitFailure;
    }
    // Levels that got nothing are listed as well: three questions, two of them for level 1 and one
    // for level 2, end in "(nivo I: 2, nivo II: 1, nivo III: 0, nivo IV: 0)".
    out << "Uvezeno " << rows.size() << " pitanja u " << local(absolute) << " (";
    for (int l = 1; l <= LevelCount; ++l)
        out << (l > 1 ? ", " : "") << "nivo " << levelName(l) << ": "
            << added[static_cast<size_t>(l)];
    out << ").\n";
    return ExitOk;
}

} // namespace

int runTool(const QStringList& arguments, std::ostream& out, std::ostream& err) {
    QCommandLineParser parser;
    // Makes -nivo 2 mean the same as --nivo 2; by default Qt would read that word as the separate
    // options n, i, v and o.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({"h", "help"}, "ova pomoc");
    const QCommandLineOption version({"v", "version"}, "verzija programa");
    const QCommandLineOption json("json", "izvestaj za programe");
    const QCommandLineOption nivo("nivo", "samo nivo N", "N");
    const QCommandLineOption output("o", "izvoz u datoteku", "IZLAZ.csv");
    parser.addOptions({help, version, json, nivo, output});
    const auto usage = [&err](const std::string& what) {
        err << "kvizomat-tool: " << what << "\nPomoc: kvizomat-tool --help\n";
        return ExitFailure;
    };
    // parse is used because process would print its own messages and end the program, while this
    // function has to return to its caller. It takes the first string for the program's name,
    // which the arguments do not contain, so one is put in front.
    if (!parser.parse(QStringList{QStringLiteral("kvizomat-tool")} + arguments)) {
        if (!parser.unknownOptionNames().isEmpty())
            return usage("nepoznata opcija " + local(parser.unknownOptionNames().front()));
        return usage("opciji nedostaje vrednost");
    }
    // Help and version are answered before the command is looked at, so they work without one.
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
    // The count includes the command itself. With uvezi and one file name there are 2 of 3, so the
    // CSV is reported missing; with a command alone there is 1, so the database is. Once both size
    // tests have passed, args[1], and args[2] for uvezi, exist.
    const int wanted = command == QLatin1String("uvezi") ? 3 : 2;
    if (command != QLatin1String("proveri") && command != QLatin1String("statistika") &&
        command != QLatin1String("izvezi") && command != QLatin1String("uvezi"))
        return usage("nepoznata komanda " + local(command));
    if (args.size() < wanted)
        return usage("nedostaje " +
                     std::string(args.size() == 1 ? "datoteka baze" : "CSV datoteka"));
    if (args.size() > wanted)
        return usage("visak argumenata: " + local(args.mid(wanted).join(u' ')));

    const bool reports =
        command == QLatin1String("proveri") || command == QLatin1String("statistika");
    // An option that does not belong to the command is refused, not ignored, so nobody takes a
    // result for something it is not.
    if (parser.isSet(json) && !reports)
        return usage("--json ide samo uz proveri i statistika");
    if (parser.isSet(nivo) && reports)
        return usage("--nivo ide samo uz izvezi i uvezi");
    if (parser.isSet(output) && command != QLatin1String("izvezi"))
        return usage("-o ide samo uz izvezi");
    // 0 stands for no --nivo, and it cannot be typed: the value must be a single character from 1
    // to 4, so 0, 12 and 04 are all refused.
    int level = 0;
    if (parser.isSet(nivo)) {
        const QString v = parser.value(nivo);
        if (v.size() != 1 || v[0] < u'1' || v[0] > u'4')
            return usage("--nivo mora biti 1, 2, 3 ili 4");
        level = v[0].unicode() - u'0';
    }

    if (command == QLatin1String("proveri"))
        return proveri(args[1], parser.isSet(json), out, err);
    if (command == QLatin1String("statistika"))
        return statistika(args[1], parser.isSet(json), out, err);
    if (command == QLatin1String("izvezi"))
        return izvezi(args[1], level, parser.value(output), out, err);
    // The name was checked above, so what is left can only be uvezi.
    return uvezi(args[1], args[2], level, out, err);
}
