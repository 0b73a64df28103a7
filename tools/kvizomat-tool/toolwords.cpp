// The tool's sentences, each written once: its failures, its command-line errors, the warning of
// the editor's unsaved changes and the summary lines of its reports.
#include "toolwords.h"

#include "core/limits.h"
#include "core/plural.h"

#include <cerrno>

namespace {

// Builds the finished Serbian sentences from values handed in, printing nothing and keeping no
// state. Both words overloads switch on the kind and read only the fields that kind uses, while
// the helpers above them supply fragments shared by several sentences. Those fragments carry no
// full stop, because the sentence around them goes on or adds its own. Line ends differ: words and
// most of toolwords end their text with one, but unsavedWarning, reading and
// exportedWhatIsInTheFile leave it to the caller. This constant starts with a space because it is
// appended straight after a full stop.
constexpr char NothingWritten[] = " Nista nije upisano.";

std::string cannotRead(const std::string& file, int err) {
    // Zero means the system gave no reason. Passed on to systemError it would read "sistemska
    // greska 0", so the colon and the reason are dropped together.
    if (err == 0)
        return "Datoteka " + file + " se ne moze procitati.";
    return "Datoteka " + file + " se ne moze procitati: " + systemError(err) + ".";
}

std::string exportNotWritten(const std::string& file, const std::string& why) {
    // why lands between a colon and a full stop, so it has to be a fragment: "nema dozvole" gives
    // "... se ne moze upisati: nema dozvole. Nista nije izvezeno; ...".
    return "Datoteka " + file + " se ne moze upisati: " + why +
           ". Nista nije izvezeno; ako je postojala, ostala je kakva je bila.";
}

const char* editorsFile(SideFile which) {
    // There is no default label, so a compiler that warns about switches can point at an
    // enumerator added later without words.
    switch (which) {
    case SideFile::None:
        break;
    case SideFile::Record:
        return "zapis njenih nesacuvanih izmena";
    case SideFile::SetAsideRecord:
        return "sklonjen zapis njenih nesacuvanih izmena";
    case SideFile::Pending:
        return "nova datoteka u koju urednik upisuje bazu kad je cuva";
    case SideFile::KeptDamaged:
        return "sacuvana ostecena datoteka";
    case SideFile::KeptWrittenBehind:
        return "sacuvana datoteka koju je promenio drugi program";
    }
    // Reached for None, or for a value outside the enumerators. The caller puts the result in
    // parentheses, so an unset which shows up as "()".
    return "";
}

// What a file holds, after "to je".
const char* whatItIs(ContentKind content) {
    // Each phrase has to fit both inside parentheses and right before a full stop, hence the lower
    // case and no punctuation at the end.
    switch (content) {
    case ContentKind::Empty:
        return "prazna datoteka";
    case ContentKind::Database:
        return "baza pitanja";
    case ContentKind::Workbook:
        return "radna sveska";
    case ContentKind::Zip:
        return "ZIP arhiva, ali ne radna sveska (.xlsx ili .ods)";
    case ContentKind::Text:
        return "tekst, mozda CSV";
    case ContentKind::Utf16Text:
        return "tekst u kodiranju UTF-16";
    case ContentKind::Binary:
        return "binarna datoteka, a ne tekst";
    }
    return "";
}

} // namespace

// Takes the error number as an argument instead of reading errno, so calls made between the
// failure and the message cannot change the reason. Numbers that mean the same to the user share
// one phrase, as EACCES and EPERM do.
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
        // A number without a phrase is still shown, so the user has something to look up: 11 gives
        // "sistemska greska 11" on Linux.
        return "sistemska greska " + std::to_string(e);
    }
}

// Each case builds its text without a line end, which is added once after the switch. The
// constructor does not set which, line or content, so code that makes a kind using one of them
// must assign it afterwards, or the defaults None, 0 and Text get into the sentence.
std::string words(const ToolFailure& f) {
    using Kind = ToolFailure::Kind;
    std::string s;
    switch (f.kind) {
    case Kind::StandardInputUnreadable:
        s = "Standardni ulaz se ne moze procitati: " + systemError(f.err) + ".";
        break;
    case Kind::FileUnreadable:
        // The one unreadable kind that may come with err 0. The standard input, spooling and input
        // cases hand err directly to systemError and need a real number.
        s = cannotRead(f.file, f.err);
        break;
    case Kind::FileTooLarge:
        s = "Datoteka " + f.file + " je prevelika: nema dovoljno memorije.";
        break;
    case Kind::InputNotSpooled:
        s = f.file + " se ne moze sacuvati u privremenu datoteku: " + systemError(f.err) + ".";
        break;
    case Kind::InputUnreadable:
        s = f.file + " se ne moze procitati: " + systemError(f.err) + ".";
        break;
    case Kind::ReportNotWritten:
        s = "Izvestaj se ne moze ispisati na standardni izlaz.";
        break;
    case Kind::StatisticsNotWritten:
        s = "Statistika se ne moze ispisati na standardni izlaz.";
        break;
    case Kind::CsvNotWritten:
        s = "CSV se ne moze ispisati na standardni izlaz.";
        break;
    case Kind::ExportOverDatabase:
        s = "CSV ne moze da se upise preko same baze " + f.file + ".";
        break;
    case Kind::ExportOverEditorsFile:
        s = "Izvoz ne moze da se upise u " + f.file + ": to ime pripada bazi " + f.other + " (" +
            editorsFile(f.which) + "). Izaberite drugo ime; nista nije izvezeno.";
        break;
    case Kind::NotADatabase:
        s = "Datoteka " + f.file + " nije baza pitanja (to je " + whatItIs(f.content) +
            "): nista nije izvezeno.";
        break;
    case Kind::ExportNotWritten:
        // The most specific reason wins: a writer's own detail first, then the system's number,
        // then a general phrase. With an empty detail and err ENOSPC the reason is "na disku nema
        // mesta"; with neither it is "pisanje nije uspelo".
        s = exportNotWritten(f.file, !f.detail.empty() ? f.detail
                                     : f.err != 0      ? systemError(f.err)
                                                       : std::string("pisanje nije uspelo"));
        break;
    case Kind::WorkbookOnDevice:
        s = exportNotWritten(f.file, "radna sveska se pise samo u datoteku, ne na uredjaj ili cev");
        break;
    case Kind::DatabaseHeld:
        s = "Baza " + f.file +
            " je otvorena u drugom programu (verovatno u Kvizomat Editoru). Zatvorite ga pa "
            "pokusajte ponovo." +
            NothingWritten;
        break;
    case Kind::DatabaseNotWritable:
        s = "Baza " + f.file + " se ne moze otvoriti za pisanje." + NothingWritten;
        break;
    case Kind::DatabaseUnfit:
        // Here detail must be a whole sentence with its own full stop, since a new sentence
        // follows it. NothingWritten does not fit because this sentence continues after a
        // semicolon.
        s = f.detail + " Nista nije upisano; proverite bazu komandom \"kvizomat-tool proveri\".";
        break;
    case Kind::DatabaseNotCreated:
        // The parentheses appear only with a reason: detail "X" gives "se ne moze napraviti (X).",
        // and an empty one gives "se ne moze napraviti.".
        s = "Baza " + f.file + " se ne moze napraviti" +
            (f.detail.empty() ? std::string() : " (" + f.detail + ")") + "." + NothingWritten;
        break;
    case Kind::UnsavedChanges:
        s = "Baza " + f.file + " ima nesacuvane izmene iz urednika od " + f.detail +
            " (zapisane su u " + f.other +
            "). Otvorite bazu u uredniku, sacuvajte ili odbacite izmene pa pokusajte ponovo." +
            NothingWritten;
        break;
    case Kind::ImportUnreadable:
        // Unlike in DatabaseUnfit, detail is a fragment here and the full stop is added after it.
        s = "Datoteka " + f.file + " se ne moze procitati: " + f.detail + "." + NothingWritten;
        break;
    case Kind::InputNotASheet:
        // A database and UTF-16 text come first because the user can convert them, so their
        // sentences say how. Other contents are just named. The kind needs content set: the
        // default Text would produce a sentence that denies a CSV and then suggests one.
        if (f.content == ContentKind::Database)
            s = "Datoteka " + f.file +
                " je baza pitanja, a ne CSV ili radna sveska: pitanja iz druge baze se prenose "
                "tako sto se izvezu (kvizomat-tool izvezi " +
                f.file + " -o pitanja.csv) pa uvezu." + NothingWritten;
        else if (f.content == ContentKind::Utf16Text)
            s = "Datoteka " + f.file +
                " je tekst u kodiranju UTF-16: sacuvajte je kao CSV u kodiranju UTF-8 pa je "
                "uvezite." +
                NothingWritten;
        else
            s = "Datoteka " + f.file + " nije CSV ni radna sveska: to je " + whatItIs(f.content) +
                "." + NothingWritten;
        break;
    case Kind::DatabaseNotOne:
        s = "Datoteka " + f.file + " nije baza pitanja (to je " + whatItIs(f.content) +
            "): uvezi prima prvo bazu, pa ulaz (kvizomat-tool uvezi BAZA ULAZ)." + NothingWritten;
        break;
    case Kind::RowNotImported:
        s = "Red " + std::to_string(f.line) + " ne moze da se uveze." + NothingWritten;
        break;
    case Kind::Told:
        // Passed through unchanged, so detail needs its full stop but no line end. This is also
        // the default kind, so a default-constructed ToolFailure turns into a bare line end.
        s = f.detail;
        break;
    }
    return s + "\n";
}

// Each case gives only the middle of the message; the program's name and the help line are put
// around it at the end. For example, MissingValue with given "--nivo" becomes "kvizomat-tool:
// opciji --nivo nedostaje vrednost" and then the help line.
std::string words(const UsageError& e) {
    using Kind = UsageError::Kind;
    std::string what;
    switch (e.kind) {
    case Kind::UnknownOption:
        what = "nepoznata opcija " + e.given;
        break;
    case Kind::MissingValue:
        what = "opciji " + e.given + " nedostaje vrednost";
        break;
    case Kind::MissingCommand:
        what = "nedostaje komanda (proveri, statistika, izvezi ili uvezi)";
        break;
    case Kind::UnknownCommand:
        what = "nepoznata komanda " + e.given;
        break;
    case Kind::MissingDatabase:
        what = "nedostaje datoteka baze";
        break;
    case Kind::MissingInput:
        what = "nedostaje ulaz (CSV datoteka ili radna sveska)";
        break;
    case Kind::ExtraArguments:
        what = "visak argumenata: " + e.given;
        break;
    case Kind::JsonOnlyWith:
        what = "--json ide samo uz proveri i statistika";
        break;
    case Kind::LevelOnlyWith:
        what = "--nivo ide samo uz izvezi i uvezi";
        break;
    case Kind::SpellingOnlyWith:
        what = "--pravopis ide samo uz proveri";
        break;
    case Kind::OutputOnlyWith:
        what = "-o ide samo uz izvezi";
        break;
    case Kind::EncodingOnlyWith:
        what = "--kodiranje ide samo uz uvezi";
        break;
    case Kind::BadEncoding:
        what = "--kodiranje mora biti utf-8 ili windows-1250";
        break;
    case Kind::DatabaseStdin:
        what = "baza ne moze biti standardni ulaz; \"-\" moze biti ulaz za uvoz";
        break;
    case Kind::BadLevel:
        what = "--nivo mora biti 1, 2, 3 ili 4";
        break;
    }
    return "kvizomat-tool: " + what + "\nPomoc: kvizomat-tool --help\n";
}

std::string unsavedWarning(const std::string& since, const std::string& record, bool changedUnder) {
    // When the file has changed since the edits were made, saving them would replace that change.
    // So this text tells what the editor will ask and do, instead of simply advising to open and
    // save.
    if (changedUnder)
        return "Upozorenje: ova datoteka je promenjena mimo urednika, a urednik ima nesacuvane "
               "izmene od " +
               since + " napravljene na datoteci kakva je bila pre toga (zapisane su u " + record +
               "). Urednik ce pre cuvanja pitati da li da je zameni, a pri sledecem pokretanju "
               "zapis izmena ce ostaviti po strani.";
    return "Upozorenje: urednik ima nesacuvane izmene od " + since +
           " koje nisu u ovoj datoteci (zapisane su u " + record +
           "). Otvorite bazu u uredniku i sacuvajte ih ili odbacite.";
}

namespace toolwords {

std::string reading(const std::string& input) {
    return "Citam " + input + ":";
}

std::string notADatabase(const std::string& file, ContentKind content) {
    return "Datoteka " + file + " nije baza pitanja (to je " + whatItIs(content) +
           "): u njoj nema pitanja za brojanje.\n";
}

std::string damaged(const std::string& finding) {
    // The full stop is added here, so a finding that brings its own would end in two.
    return "Upozorenje: " + finding + ".\n";
}

std::string exportedWhatIsInTheFile() {
    // Starts with a space and has no line end because it continues a line already begun.
    return " Izvezeno je ono sto je u datoteci.";
}

std::string exportedWhatCouldBeRead(const std::string& finding) {
    return "Upozorenje: " + finding + ". Izvezeno je samo ono sto se moze procitati.\n";
}

std::string checkedNothingFound(bool unsaved) {
    // With unsaved edits the file may be in order and still not be what the user means to send, so
    // the words about being ready are withheld.
    return unsaved ? "U datoteci nista nije nadjeno, ali izmene iz urednika jos nisu u njoj.\n"
                   : "Nista nije nadjeno: baza je spremna za slanje.\n";
}

std::string checkedFound(size_t count) {
    // Putting the number after a colon avoids making a noun agree with it, so no plural forms are
    // needed.
    return "Nadjeno: " + std::to_string(count) + ".\n";
}

std::string readAsCp1250(const std::string& input) {
    return input + " nije UTF-8: citana je kao Windows-1250 (drugacije: --kodiranje utf-8).\n";
}

std::string moreRefused(size_t more, size_t listed) {
    // more leaves out the rows already listed: with 25 refused and 20 listed, the call takes 5 and
    // 20. The three forms passed to counted are those for 1, 2 and 5, in that order.
    return "... i jos " +
           counted(static_cast<long long>(more), "odbijen red", "odbijena reda",
                   "odbijenih redova") +
           " (navedeno je prvih " + std::to_string(listed) + ").\n";
}

std::string refused(size_t rows, const std::string& database) {
    return "Odbijeno: " + counted(static_cast<long long>(rows), "red", "reda", "redova") +
           ". Nista nije upisano u " + database + ".\n";
}

std::string imported(long long total, const std::string& database,
                     const std::array<int, LevelCount + 1>& perLevel) {
    // The participle has to agree with the number as the noun does: "Uvezeno 1 pitanje", "Uvezena
    // 2 pitanja", "Uvezeno 5 pitanja". The noun's last two forms are the same word in Serbian.
    std::string s = std::string(agreeing(total, "Uvezeno ", "Uvezena ", "Uvezeno ")) +
                    counted(total, "pitanje", "pitanja", "pitanja") + " u " + database + " (";
    // perLevel is indexed by the level itself, which is why it has LevelCount + 1 slots and slot 0
    // is not read. Levels that got nothing are listed too, with 0.
    for (int l = 1; l <= LevelCount; ++l)
        s += std::string(l > 1 ? ", " : "") + "nivo " + levelNumeral(l) + ": " +
             std::to_string(perLevel[static_cast<size_t>(l)]);
    return s + ").\n";
}

std::string warningsFollow() {
    return "Upozorenja (uvezeno je, ali \"kvizomat-tool proveri\" ce ovo navesti):\n";
}

std::string moreWarned(size_t rows) {
    return "... i jos " + counted(static_cast<long long>(rows), "red", "reda", "redova") +
           " sa upozorenjima.\n";
}

} // namespace toolwords
