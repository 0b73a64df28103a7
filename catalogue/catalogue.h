#pragma once
// The words of what the floors below the window report: the results of opening and saving the
// database, of the record of unsaved changes (found at the start, given back, not written, not
// removed), the reason a change in that record does not fit, and the first text a question being
// entered misses. core/ and format/ give these as values (a kind and what the words need: a file's
// name, a level, a count, the system's error number); here they become the sentences the window
// shows in its boxes and the tool prints, the same for both.
//
// Texts are Serbian in plain letters, with the names of files as the system gives them.
#include "notice.h"

#include "core/checks.h"
#include "core/databasefile.h"
#include "core/journal.h"
#include "core/validation.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace catalogue {

// What opening told: the default error report for a file that cannot be created or opened (the
// platform's wording), a warning for a foreign or damaged file, what writing the empty database
// into a new file told; nothing for a file that opened as it should.
Notice notice(const OpenResult& opened);
// What a save told: nothing when saved, the question to ask when it needs consent, the error why
// it did not save otherwise.
Notice notice(const SaveResult& saved);

// What the start found beside the database: the question whether to give the changes back, or
// why the record was set aside; nothing when there was nothing to offer.
Notice notice(const ChangeJournal::Found& found);
// Why the changes found could not be given back, after all.
Notice notice(const ChangeJournal::RestoreFailure& failure);
// Why the record of changes saved or dropped is still there, and what becomes of it.
Notice notice(const ChangeJournal::DiscardFailure& failure);
// Why changes can no longer be recorded, and what the user should do.
Notice notice(const ChangeJournal::WriteFailure& failure);

// Why a change of the record does not fit the database: "izmena broj 3 od 5 ne odgovara bazi: ...".
std::string words(const journal::Mismatch& mismatch);

// That a level already holds as many questions as the file can count, the one wording for every
// message that says so: "vrsta pitanja "II" vec ima 65535 pitanja, koliko baza najvise prima"
// (caption: the level as the window lists it).
std::string levelFull(std::string_view caption);

// A value of the user's quoted in a message, in quotes: whole when it has at most QuotedLength
// characters, otherwise its first QuotedLength, "…" and its length ("aaa…" (100000 znakova)), so
// that a value of any size makes a line of a few dozen characters. utf8 is UTF-8 (a byte that is
// not is taken as a character of its own).
inline constexpr size_t QuotedLength = 60;
std::string quoted(std::string_view utf8);

// A moment as the program shows it to the user: 16.12.2026. 10:45:00, local time.
std::string shownTime(int64_t secondsSinceEpoch);

// The entry dialog's message for a question that misses a required text (the tool's import
// refuses a row with the same words).
const char* entryMessage(EntryProblem problem);

// Why writing to the disk failed, for every message about a file that could not be written: the
// system's error name where there are no plainer words. For a file at path, a folder that refuses
// to let it be made, renamed or removed is named with why.
std::string whyWriteFailed(int err);
std::string whyFileFailed(int err, const std::string& path);

// Why a text holding a control character (isControlByte) at byte `at` (Windows-1250: one byte a
// character) is no text the entry dialog makes: "ima kontrolni znak 0x00 (NUL) na 5. mestu, ...".
std::string controlCharacterWords(std::string_view text, size_t at);
// After a text's name, that it holds a line break: the import refuses such a text and the checker
// names it, in the same words.
inline constexpr char LineBreakWords[] = " je u vise redova: tekst mora biti u jednom redu";

// The checker's words (the tool's report, the entry dialog's warnings).
//
// A check's title for people: "isto pitanje dva puta".
const char* checkTitle(Check check);
// A text of a question by its place in field order: "pitanje", "odgovor", "netacan 1" ..
// "netacan 6", "kategorija"; empty for any other number.
const char* fieldName(int field);
// What a finding says, in Serbian (UTF-8, plain letters but for the texts it quotes).
std::string describe(const Finding& finding, Database& db);
// The same, appended to out: a report of many findings is written without a string for each.
void describeInto(std::string& out, const Finding& finding, Database& db);
// The words of a finding of checkQuestion about the texts given.
void describeInto(std::string& out, const Finding& finding,
                  const std::array<std::string_view, Question::FieldCount>& texts);

// A question the find found, for `kvizomat-tool trazi`: "nivo II, pitanje 5, odgovor: Sta je
// [cevap]?", the whole text in which the match stands (UTF-8), the match in square brackets.
void describeMatchInto(std::string& out, int level, int row, int field, std::string_view text,
                       int at, int length);
// The last line of its report: "Nadjeno pitanja: 3." or "Nijedno pitanje nije nadjeno."
std::string matchesFound(int count);

// `kvizomat-tool spoji`'s summary: "Iz a.dat uzeto: " (the counts of each level follow), how
// many questions were left out as the same as one already there, and a similar question taken:
// "a.dat, nivo I, pitanje 3: "..." je slicno pitanju nivo I, pitanje 5 spojene baze: "..."".
std::string mergedFrom(const std::string& file);
std::string mergedSame(int count);
void describeMergedSimilar(std::string& out, const std::string& file, int level, int row,
                           std::string_view text, int otherLevel, int otherRow,
                           std::string_view other);

} // namespace catalogue
