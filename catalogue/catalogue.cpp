// The sentences, one function a result.
#include "catalogue.h"

#include "core/checks.h"
#include "core/limits.h"
#include "core/plural.h"
#include "core/validation.h"

#include "format/cp1250.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace catalogue {

namespace {

// A count and its noun, agreeing (core/plural.h): "1 bajt", "3 bajta", "61 bajt", "5 bajtova".
std::string bytes(long long v) {
    return counted(v, "bajt", "bajta", "bajtova");
}
std::string characters(long long v) {
    return counted(v, "znak", "znaka", "znakova");
}

// The folder does not let the program make, rename or remove a file in it.
bool folderRefused(int err) {
    return err == EACCES || err == EPERM || err == EROFS;
}

std::string whyFolderRefused(int err, const std::string& folder) {
    return "u folder " + folder + " ne moze da se upisuje (" +
           (err == EROFS ? "disk je samo za citanje" : "nemate dozvolu za pisanje u njega") + ")";
}

constexpr char FolderAdvice[] = "Omogucite pisanje u taj folder ili premestite program u "
                                "folder u koji moze da se upisuje";

// Why a file could not be created or opened for writing, when the cause is a right the user lacks
// or a disk that takes no writing, and what the user can do: a sentence to follow the platform's
// words; empty for any other cause.
std::string whyNotWritable(int err, bool creating, const std::string& fileName) {
    if (!folderRefused(err))
        return {};
    constexpr char startElsewhere[] = "pokrenite program iz foldera u koji mozete da upisujete";
    const std::string folder = std::filesystem::path(fileName).parent_path().string();
    if (err == EROFS)
        return "Disk na kome je folder " + folder + " je samo za citanje: " +
               (creating ? "baza pitanja ne moze da se napravi" : "u bazu ne moze da se upisuje") +
               ". Premestite bazu i program na disk u koji moze da se upisuje, ili " +
               startElsewhere + ".";
    if (creating)
        return "U folder " + folder +
               " ne moze da se upisuje (nemate dozvolu za pisanje u njega), pa baza pitanja ne "
               "moze da se napravi. Pokrenite program iz foldera u koji mozete da upisujete, ili "
               "omogucite sebi pisanje u taj folder.";
    return "U datoteku " + fileName +
           " ne moze da se upisuje (nemate dozvolu za pisanje u nju). Dajte sebi pravo pisanja u "
           "tu datoteku, ili " +
           startElsewhere + ".";
}

// The platform's words for a file that cannot be created or opened, and why, where that is known.
Notice notOpened(const std::string& words, int err, bool creating, const std::string& fileName) {
    const std::string why = whyNotWritable(err, creating, fileName);
    return Notice::fileError(why.empty() ? words : words + ". " + why);
}

// Why a save could not put its new file in place, and what the user can do about it.
std::string whyNotReplaced(const SaveResult& r) {
    const int err = r.replace.err;
    if (folderRefused(err) && r.replace.step != HeldFile::Step::Write)
        return whyFileFailed(err, r.place) + ". " + FolderAdvice + ", pa sacuvajte ponovo.";
    if (r.blocker != SaveResult::Blocker::None)
        return "na mestu datoteke " + r.pending + ", u koju se baza prvo upisuje, nalazi se " +
               (r.blocker == SaveResult::Blocker::Folder ? "folder"
                                                         : "nesto sto program ne moze da ukloni") +
               ". Uklonite ga ili mu promenite ime, pa sacuvajte ponovo.";
    return whyWriteFailed(err) + ".";
}

std::string notSaved(const std::string& why, const SaveResult& r) {
    return "Baza nije sacuvana: " + why + " Datoteka " + r.fileName + " je ostala nepromenjena.";
}

// Why the command a change of the record holds was refused.
std::string whyRefused(const journal::Mismatch& m) {
    using Reason = Refusal::Reason;
    constexpr char notOurs[] = "nije izmena koju program zapisuje";
    const std::string level = levelNumeral(m.level);
    switch (m.kind) {
    case journal::Mismatch::Kind::NotOurs:
        return notOurs;
    case journal::Mismatch::Kind::NothingToUndo:
        return "u zapisu nema brisanja svih pitanja nivoa " + level + " koje se ponistava";
    case journal::Mismatch::Kind::Refused:
        break;
    }
    const Refusal& r = m.refusal;
    switch (r.reason) {
    case Reason::None:
    case Reason::NotACommand:
        break;
    case Reason::NoSuchQuestion:
        return "u nivou " + level + " nema pitanja broj " + std::to_string(m.index + 1);
    case Reason::NotAtEnd:
        return "novo pitanje nije na kraju nivoa " + level;
    case Reason::LevelFull:
        return levelFull(levelCaption(r.level));
    case Reason::NoSuchTarget:
        return "pitanje se premesta u nivo koji ne postoji";
    case Reason::TextTooLong:
        return std::string("tekst \"") + fieldName(r.field) + "\" ima " + characters(r.size) +
               ", a moze najvise " + std::to_string(r.most);
    case Reason::TextMissing:
        return std::string("nedostaje obavezan tekst \"") + fieldName(r.field) + "\"";
    case Reason::LevelNotEmpty:
        return "nivo " + level + " nije prazan, a pitanja mu se vracaju";
    }
    return notOurs;
}

// A short quote of a text for messages: its first 40 bytes (characters, in Windows-1250).
void appendQuote(std::string& out, std::string_view bytes) {
    out += '"';
    appendUtf8(out, bytes.substr(0, 40));
    if (bytes.size() > 40)
        out += "...";
    out += '"';
}

void appendNumber(std::string& out, long long v) {
    char digits[24];
    const auto r = std::to_chars(std::begin(digits), std::end(digits), v);
    out.append(digits, r.ptr);
}

std::string n(long long v) {
    return std::to_string(v);
}

// The words of a finding about the file itself, or about a level of it.
void describeFileInto(std::string& out, const Finding& f) {
    const FileFacts& x = f.file.get();
    const std::string level = levelNumeral(f.level);
    switch (f.check) {
    case Check::NotDatabase:
        out += x.size == 0 ? "datoteka je prazna (0 bajtova): u njoj nema baze pitanja"
                           : "datoteka nije baza pitanja (ne pocinje zaglavljem baze): nista od "
                             "njenih " +
                                 bytes(x.size) + " se ne moze procitati";
        return;
    case Check::EndsEarly:
        if (f.level == 0)
            out += "datoteka se zavrsava u tabeli polozaja (" + n(x.size) + " od najmanje " +
                   bytes(FirstBlockOffset + 2 * LevelCount) + "): sva cetiri nivoa su prazna";
        else if (!x.cut)
            out += "datoteka se zavrsava pre nivoa " + level +
                   ": od njega do kraja nema ni broja pitanja, pa se ti nivoi citaju kao prazni";
        else
            out += "nivo " + level + " je prekinut: najavljeno " +
                   counted(x.announced, "pitanje", "pitanja", "pitanja") + ", procitano " +
                   n(x.read) + "; citljivo je prvih " + n(x.readable) + " od " + bytes(x.size) +
                   " datoteke" + (f.level < LevelCount ? ", a nivoi posle njega su prazni" : "");
        return;
    case Check::PositionTable:
        out += "tabela polozaja kaze da nivo " + level + " pocinje na bajtu " + n(x.given) +
               ", a on pocinje na bajtu " + n(x.begins);
        return;
    case Check::BytesAfterEnd:
        out += "posle nivoa IV ima jos " + bytes(x.bytes) +
               " koji ne pripadaju nijednom pitanju (urednik ih ne cita)";
        return;
    default:
        return;
    }
}

// The words of a finding about question q (anything with field(f)).
template <typename Q> void describeQuestionInto(std::string& out, const Finding& f, const Q& q) {
    const std::string_view field = f.field >= 0 ? fieldName(f.field) : "";
    const std::string_view text =
        f.field >= 0 ? std::string_view(q.field(f.field)) : std::string_view();
    switch (f.check) {
    case Check::MissingText:
        out += "nedostaje ";
        out += field;
        return;
    case Check::TooLong:
        out += field;
        out += " ima ";
        out += characters(static_cast<long long>(text.size()));
        out += ", a dijalog za unos prima najvise ";
        appendNumber(out, static_cast<long long>(maxEntryLength(f.field)));
        return;
    case Check::OuterBlanks:
        out += field;
        out += ' ';
        appendQuote(out, text);
        out += " pocinje ili se zavrsava razmakom";
        return;
    case Check::UnknownCategory:
        out += "kategorija ";
        appendQuote(out, text);
        out += " nije nijedna od deset koje urednik nudi";
        return;
    case Check::ControlCharacter:
        out += field;
        out += ' ';
        out += controlCharacterWords(text, controlByteAt(text));
        return;
    case Check::LineBreak:
        out += field;
        out += LineBreakWords;
        return;
    case Check::AnswerAmongWrong:
        out += "tacan odgovor ";
        appendQuote(out, q.field(1));
        out += " je i ";
        out += field;
        return;
    case Check::RepeatedWrong:
        out += field;
        out += ' ';
        appendQuote(out, text);
        out += " je isti kao ";
        out += fieldName(f.otherField);
        return;
    case Check::SameQuestion:
        out += "isto pitanje kao nivo ";
        out += levelNumeral(f.otherLevel);
        out += ", pitanje ";
        appendNumber(out, f.otherRow);
        out += ": ";
        appendQuote(out, q.field(0));
        return;
    default:
        describeFileInto(out, f);
        return;
    }
}

struct TextsOf {
    const std::array<std::string_view, Question::FieldCount>& texts;
    std::string_view field(int f) const { return texts[static_cast<size_t>(f)]; }
};

// Where a record that was not applied is now.
std::string whereRecordIs(const std::string& path, const std::string& aside) {
    return aside.empty() ? " Zapis izmena je ostao u datoteci " + path + "."
                         : " Zapis izmena je sacuvan kao " + aside + ".";
}

} // namespace

Notice notice(const OpenResult& r) {
    using Outcome = OpenResult::Outcome;
    switch (r.outcome) {
    case Outcome::Loaded:
        break;
    case Outcome::Created:
        return notice(r.written);
    case Outcome::CannotCreate:
        return notOpened("Cannot create file " + r.fileName, r.err, true, r.fileName);
    case Outcome::CannotOpen:
        return notOpened("Cannot open file " + r.fileName, r.err, false, r.fileName);
    case Outcome::Foreign:
        return Notice::warning("Datoteka " + r.fileName +
                               " nije baza pitanja. Nista iz nje nije ucitano.");
    case Outcome::Damaged:
        switch (r.damage) {
        case OpenResult::Damage::None:
            break;
        case OpenResult::Damage::Cut:
            return Notice::warning("Datoteka " + r.fileName +
                                   " je ostecena: ucitan je samo njen deo.");
        case OpenResult::Damage::Table:
            return Notice::warning("Datoteka " + r.fileName +
                                   " je ostecena: polozaji nivoa zapisani na njenom pocetku se "
                                   "ne slazu sa nivoima. Ucitani su nivoi kako stoje u datoteci.");
        case OpenResult::Damage::Trailing:
            return Notice::warning(
                "Datoteka " + r.fileName + " je ostecena: posle IV nivoa ima jos " +
                bytes(static_cast<long long>(r.extraBytes)) + ", koji nisu ucitani.");
        }
        break;
    }
    return {};
}

Notice notice(const SaveResult& r) {
    using Reason = SaveResult::Reason;
    const std::string level = levelNumeral(r.level);
    switch (r.reason) {
    case Reason::None:
        break;
    case Reason::NoFile: {
        const std::string why = whyNotWritable(r.openErr, r.openCreating, r.fileName);
        return Notice::error(why.empty() ? "Baza se ne moze sacuvati!"
                                         : "Baza se ne moze sacuvati! " + why,
                             CaptionNoFile);
    }
    case Reason::TooManyQuestions:
        return Notice::error(notSaved("nivo " + level + " ima vise od " +
                                          std::to_string(MaxQuestionsPerLevel) + " pitanja.",
                                      r));
    case Reason::TextTooLong:
        return Notice::error(notSaved("pitanje broj " + std::to_string(r.row) + " u nivou " +
                                          level + " ima tekst duzi od " +
                                          std::to_string(MaxTextBytes) + " znakova.",
                                      r));
    case Reason::LevelNotWritten:
        return Notice::error(notSaved("nivo " + level + " se ne moze zapisati.", r));
    case Reason::OutOfMemory:
        return Notice::error(notSaved(whyWriteFailed(ENOMEM) + ".", r));
    case Reason::NotReplaced:
        return Notice::error(notSaved(whyNotReplaced(r), r));
    case Reason::NameMissing:
        return Notice::question("Datoteka " + r.fileName +
                                " vise ne postoji: obrisana je ili premestena. Da li zelite da "
                                "bazu pitanja sacuvate pod tim imenom?");
    case Reason::NameReplaced:
        return Notice::question("Datoteka " + r.fileName +
                                " vise nije ona koja je otvorena: zamenjena je drugom. Da li "
                                "zelite da je zamenite bazom pitanja?");
    case Reason::Foreign:
        return Notice::question("Datoteka " + r.fileName +
                                " nije baza pitanja. Da li zelite da je zamenite bazom pitanja?");
    case Reason::WrittenBehind:
        return Notice::question("Datoteku " + r.fileName +
                                " je u medjuvremenu promenio drugi program. Da li zelite da je "
                                "zamenite bazom pitanja? Datoteka kakvu je ostavio drugi program "
                                "ce ostati sacuvana kao " +
                                r.keepAs + ".");
    case Reason::Damaged:
        return Notice::question("Datoteka " + r.fileName +
                                " je ostecena. Da li zelite da je zamenite bazom pitanja? "
                                "Ostecena datoteka ce ostati sacuvana kao " +
                                r.keepAs + ".");
    }
    return {};
}

Notice notice(const ChangeJournal::Found& found) {
    using Why = ChangeJournal::Found::Why;
    const journal::Reading& reading = found.reading;
    const std::string unreadable =
        "Pronadjen je zapis nesacuvanih izmena (" + found.path + ") koji ";
    const std::string from = "Pronadjene su nesacuvane izmene od " + shownTime(reading.firstChange);
    switch (found.what) {
    case ChangeJournal::Found::What::Nothing:
        return {};
    case ChangeJournal::Found::What::Belongs:
        return Notice::question(from + ". Da li zelite da ih vratite?");
    case ChangeJournal::Found::What::SetAside:
        break;
    }
    std::string why;
    switch (found.why) {
    case Why::None:
        break;
    case Why::Unreadable:
        why = unreadable + "ne moze da se procita, pa izmene nisu vracene.";
        break;
    case Why::NotAFile:
        why = unreadable + "nije obicna datoteka, pa nije ni citan.";
        break;
    case Why::TooLarge:
        why = unreadable + "je veci od " + std::to_string(journal::MaxFileBytes >> 20) +
              " MB, koliko zapis izmena ovog programa najvise ima, pa nije ni citan.";
        break;
    case Why::Damaged:
        why = from + ", ali je njihov zapis ostecen: posle " +
              std::to_string(reading.records.size()) +
              " ispravnih izmena dolazi jedna koja ne moze da se procita, a iza nje jos "
              "izmena. Nijedna izmena nije vracena.";
        break;
    case Why::Changed:
        why = from + ", ali datoteka " + found.fileName +
              " je od tada promenjena ili zamenjena, pa izmene nisu vracene.";
        break;
    case Why::DoesNotFit:
        why = from + ", ali ne mogu da se vrate: " + words(found.mismatch) +
              ". Nijedna izmena nije vracena.";
        break;
    }
    return Notice::warning(why + whereRecordIs(found.path, found.aside));
}

Notice notice(const ChangeJournal::RestoreFailure& failure) {
    return Notice::warning("Nesacuvane izmene ne mogu da se vrate: " + words(failure.mismatch) +
                           "." + whereRecordIs(failure.path, failure.aside));
}

Notice notice(const ChangeJournal::DiscardFailure& failure) {
    return Notice::warning(
        "Zapis nesacuvanih izmena " + failure.path +
        " ne moze da se obrise: " + whyFileFailed(failure.err, failure.path) + "." +
        (failure.marked ? " U njemu je zabelezeno da su izmene odbacene, pa ih program "
                          "nece ponuditi pri sledecem pokretanju."
                        : " Program ce pri sledecem pokretanju ponuditi da vrati odbacene "
                          "izmene; odgovorite tada Ne ili obrisite tu datoteku."));
}

Notice notice(const ChangeJournal::WriteFailure& failure) {
    return Notice::error("Izmene ne mogu da se zapisu u datoteku " + failure.path + ": " +
                         whyFileFailed(failure.err, failure.path) +
                         ". Ako program bude prekinut pre cuvanja, izmene napravljene od sada "
                         "nece moci da se vrate. Sacuvajte bazu cim to bude moguce.");
}

std::string words(const journal::Mismatch& m) {
    return "izmena broj " + std::to_string(m.record) + " od " + std::to_string(m.records) +
           " ne odgovara bazi: " + whyRefused(m);
}

std::string shownTime(int64_t secondsSinceEpoch) {
    const time_t when = static_cast<time_t>(secondsSinceEpoch);
    struct tm local;
    localtime_r(&when, &local);
    char buf[40];
    strftime(buf, sizeof buf, "%d.%m.%Y. %H:%M:%S", &local);
    return buf;
}

std::string controlCharacterWords(std::string_view text, size_t at) {
    static const char hex[] = "0123456789ABCDEF";
    const auto b = at < text.size() ? static_cast<unsigned char>(text[at]) : 0;
    std::string out = "ima kontrolni znak 0x";
    out += hex[b >> 4];
    out += hex[b & 15];
    if (b == 0)
        out += " (NUL)";
    out += " na " + std::to_string(at + 1) +
           ". mestu, a takav znak se u dijalogu za unos ne "
           "moze uneti";
    return out;
}

const char* entryMessage(EntryProblem problem) {
    switch (problem) {
    case EntryProblem::None:
        break;
    case EntryProblem::NoQuestion:
        return "Morate uneti PITANJE!";
    case EntryProblem::NoAnswer:
        return "Morate uneti ODGOVOR pitanja!";
    case EntryProblem::NoWrong:
        return "Morate uneti najmanje prva tri NETACNa odgovora";
    }
    return "";
}

std::string quoted(std::string_view utf8) {
    size_t characters = 0, cut = utf8.size();
    for (size_t i = 0; i < utf8.size(); ++i) {
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80 && i > 0)
            continue; // a continuation byte: part of the character before
        if (characters == QuotedLength)
            cut = i;
        ++characters;
    }
    if (characters <= QuotedLength)
        return '"' + std::string(utf8) + '"';
    return '"' + std::string(utf8.substr(0, cut)) + "\u2026\" (" +
           counted(static_cast<long long>(characters), "znak", "znaka", "znakova") + ")";
}

std::string levelFull(std::string_view caption) {
    return "vrsta pitanja \"" + std::string(caption) + "\" vec ima " +
           std::to_string(MaxQuestionsPerLevel) + " pitanja, koliko baza najvise prima";
}

std::string whyWriteFailed(int err) {
    switch (err) {
    case ENOSPC:
    case EDQUOT:
        return "na disku nema dovoljno mesta";
    case EIO:
        return "doslo je do greske pri pisanju na disk";
    case EFBIG:
        return "datoteka bi bila prevelika";
    case ENOMEM:
        return "nema dovoljno memorije";
    default: {
        const char* name = strerrorname_np(err);
        return std::string("sistemska greska ") + (name ? name : std::to_string(err));
    }
    }
}

std::string whyFileFailed(int err, const std::string& path) {
    return folderRefused(err)
               ? whyFolderRefused(err, std::filesystem::path(path).parent_path().string())
               : whyWriteFailed(err);
}

const char* checkTitle(Check check) {
    switch (check) {
    case Check::NotDatabase:
        return "datoteka nije baza pitanja";
    case Check::EndsEarly:
        return "datoteka se prerano zavrsava";
    case Check::PositionTable:
        return "tabela polozaja ne odgovara nivoima";
    case Check::BytesAfterEnd:
        return "bajtovi posle poslednjeg nivoa";
    case Check::MissingText:
        return "nedostaje obavezan tekst";
    case Check::AnswerAmongWrong:
        return "tacan odgovor medju netacnim";
    case Check::RepeatedWrong:
        return "netacan odgovor dva puta";
    case Check::SameQuestion:
        return "isto pitanje dva puta";
    case Check::OuterBlanks:
        return "razmak na pocetku ili kraju teksta";
    case Check::TooLong:
        return "tekst duzi nego sto dijalog prima";
    case Check::UnknownCategory:
        return "kategorija koje nema medju ponudjenim";
    case Check::ControlCharacter:
        return "kontrolni znak u tekstu";
    case Check::SimilarQuestion:
        return "slicna pitanja";
    case Check::LineBreak:
        return "tekst u vise redova";
    }
    return "";
}

const char* fieldName(int field) {
    static const char* const names[] = {"pitanje",   "odgovor",   "netacan 1",
                                        "netacan 2", "netacan 3", "netacan 4",
                                        "netacan 5", "netacan 6", "kategorija"};
    return field >= 0 && field < Question::FieldCount ? names[field] : "";
}

void describeInto(std::string& out, const Finding& f, Database& db) {
    if (!f.file.empty() || f.level == 0 || f.row == 0) {
        describeFileInto(out, f);
        return;
    }
    if (f.check == Check::SimilarQuestion) {
        out += "pitanje ";
        appendQuote(out, db.list(f.level).at(f.row - 1)->field(0).view());
        out += " slicno je pitanju nivo ";
        out += levelNumeral(f.otherLevel);
        out += ", pitanje ";
        appendNumber(out, f.otherRow);
        out += ": ";
        appendQuote(out, db.list(f.otherLevel).at(f.otherRow - 1)->field(0).view());
        return;
    }
    describeQuestionInto(out, f, *db.list(f.level).at(f.row - 1));
}

void describeInto(std::string& out, const Finding& f,
                  const std::array<std::string_view, Question::FieldCount>& texts) {
    describeQuestionInto(out, f, TextsOf{texts});
}

std::string describe(const Finding& f, Database& db) {
    std::string out;
    describeInto(out, f, db);
    return out;
}

void describeMatchInto(std::string& out, int level, int row, int field, std::string_view text,
                       int at, int length) {
    out += "nivo ";
    out += levelNumeral(level);
    out += ", pitanje ";
    appendNumber(out, row);
    out += ", ";
    out += fieldName(field);
    out += ": ";
    const auto a = static_cast<size_t>(at), n = static_cast<size_t>(length);
    appendUtf8(out, text.substr(0, a));
    out += '[';
    appendUtf8(out, text.substr(a, n));
    out += ']';
    appendUtf8(out, text.substr(a + n));
}

std::string matchesFound(int count) {
    if (count == 0)
        return "Nijedno pitanje nije nadjeno.";
    std::string out = "Nadjeno pitanja: ";
    appendNumber(out, count);
    out += '.';
    return out;
}

std::string mergedFrom(const std::string& file) {
    return "Iz " + file + " uzeto: ";
}

std::string mergedSame(int count) {
    std::string out = "Izostavljeno kao isto pitanje koje vec postoji: ";
    appendNumber(out, count);
    out += '.';
    return out;
}

void describeMergedSimilar(std::string& out, const std::string& file, int level, int row,
                           std::string_view text, int otherLevel, int otherRow,
                           std::string_view other) {
    out += file;
    out += ", nivo ";
    out += levelNumeral(level);
    out += ", pitanje ";
    appendNumber(out, row);
    out += ": ";
    appendQuote(out, text);
    out += " uzeto je, a slicno je pitanju nivo ";
    out += levelNumeral(otherLevel);
    out += ", pitanje ";
    appendNumber(out, otherRow);
    out += " spojene baze: ";
    appendQuote(out, other);
}

} // namespace catalogue
