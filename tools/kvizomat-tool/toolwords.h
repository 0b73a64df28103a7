#pragma once
// What kvizomat-tool has to say, as values and their words. A command that cannot do its work
// stops with a ToolFailure (what failed, the file it names, the system's error number, the words
// a lower floor already gave); a command line that is not right is a UsageError. Both become
// sentences only in toolwords.cpp, where every sentence the tool prints is written once, so that
// the same failure reads the same from every command. The database's own results (open, save)
// keep the catalogue's words, which the editor shows too.
//
// Texts are Serbian in plain letters, with the names of files as the system gives them.
#include "filekind.h"

#include "core/limits.h"
#include "format/result.h"
#include "format/sidefiles.h"

#include <array>
#include <string>
#include <utility>

struct ToolFailure {
    enum class Kind {
        StandardInputUnreadable, // err
        FileUnreadable,          // file; err, 0 when the system gave no reason
        FileTooLarge,            // file
        InputNotSpooled,         // file: the input as messages name it; err
        InputUnreadable,         // file: the input as messages name it; err
        ReportNotWritten,        // proveri's report
        StatisticsNotWritten,    // statistika's tables
        CsvNotWritten,           // izvezi to standard output
        ExportOverDatabase,      // file: the database
        ExportOverEditorsFile,   // file: the output; other: the database it belongs to; which
        NotADatabase,            // file: what izvezi was given; content: what it holds
        ExportNotWritten,        // file: the output; err, or detail (a writer's why), or neither
        WorkbookOnDevice,        // file: the output, a device or a pipe
        DatabaseHeld,            // file
        DatabaseNotWritable,     // file
        DatabaseUnfit,           // detail: what opening told (foreign, damaged)
        DatabaseNotCreated,      // file; detail: what opening told, if anything
        UnsavedChanges,          // file; detail: since when; other: the record
        ImportUnreadable,        // file: the input as messages name it; detail: the reader's why
        InputNotASheet,          // file: the input; content: a database, a binary, UTF-16, a ZIP
        DatabaseNotOne,          // file: uvezi's database; content: text, a workbook, ...
        RowNotImported,          // line
        Told,                    // detail: the catalogue's words for an open or a save
    };

    ToolFailure() = default;
    ToolFailure(Kind kind, std::string file = {}, int err = 0, std::string detail = {},
                std::string other = {})
        : kind(kind), file(std::move(file)), err(err), detail(std::move(detail)),
          other(std::move(other)) {}

    Kind kind = Kind::Told;
    std::string file;
    int err = 0;
    std::string detail;
    std::string other;
    SideFile which = SideFile::None; // which of the editor's files beside the database
    int line = 0;
    ContentKind content = ContentKind::Text;
};

// What a step of a command gives back: done, or the failure that stops the command.
using ToolStep = Result<void, ToolFailure>;

// The sentence, with its full stop and line end.
std::string words(const ToolFailure& failure);

struct UsageError {
    enum class Kind {
        UnknownOption,   // given: the option as typed ("--brzo")
        MissingValue,    // given: the option as typed ("--nivo")
        MissingCommand,  //
        UnknownCommand,  // given
        MissingDatabase, //
        MissingInput,    //
        ExtraArguments,  // given: what is left over, joined by spaces
        JsonOnlyWith,    //
        LevelOnlyWith,   //
        SpellingOnlyWith,
        OutputOnlyWith, //
        EncodingOnlyWith,
        BadEncoding,   //
        DatabaseStdin, //
        BadLevel,      //
    };
    Kind kind;
    std::string given;
};

// "kvizomat-tool: ...", and where help is, on two lines.
std::string words(const UsageError& error);

// What the system says of a failed call, in the tool's words: "ne postoji", "nema dozvole".
std::string systemError(int err);

// The editor's record of unsaved changes that are not in the file: the warning that proveri,
// statistika and izvezi print first.
std::string unsavedWarning(const std::string& since, const std::string& record, bool changedUnder);

// The summary lines of the reports and of the import.
namespace toolwords {
// statistika's tables: their headings, the total's and an empty category's names.
inline constexpr char ByLevel[] = "Pitanja po nivoima:";
inline constexpr char Total[] = "ukupno";
inline constexpr char ByCategory[] = "Pitanja po kategorijama:";
inline constexpr char NoCategory[] = "(bez kategorije)";
inline constexpr char ByCheck[] = "Nalazi po proverama:";
// The progress line of a long import: "Citam ulaz.csv:".
std::string reading(const std::string& input);
// statistika of a file that is not a database, said instead of the tables.
std::string notADatabase(const std::string& file, ContentKind content);
// statistika of a damaged database: each finding about the file, before the tables.
std::string damaged(const std::string& finding);
// izvezi, after what it wrote.
std::string exportedWhatIsInTheFile();
std::string exportedWhatCouldBeRead(const std::string& finding);
// proveri's last line.
std::string checkedNothingFound(bool unsaved);
std::string checkedFound(size_t count);
// uvezi: the input was not UTF-8.
std::string readAsCp1250(const std::string& input);
// uvezi: the refused rows beyond those listed, and the count of all.
std::string moreRefused(size_t more, size_t listed);
std::string refused(size_t rows, const std::string& database);
// uvezi: what was added, by level.
std::string imported(long long total, const std::string& database,
                     const std::array<int, LevelCount + 1>& perLevel);
std::string warningsFollow();
std::string moreWarned(size_t rows);
} // namespace toolwords
