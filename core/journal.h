#pragma once
// The record of unsaved changes: while the lists hold changes that are not in the file, every
// command that changes them is appended, before it takes effect, as one small checksummed record to
// a file beside the database (pitanja_user.dat.izmene) and synced to the disk. After a kill, a
// crash or a power cut the next start finds the record, checks that it belongs to the database
// file as it is now, and can bring the lists back to where they were by applying the commands
// again. A save, or dropping the changes, removes it; while nothing is unsaved there is none.
//
// Every command reaches it as a listener of the database (Database::apply), written and synced
// before the command changes anything; the replay applies the commands it reads through the same
// Database::apply, after checking every one of them with the commands' own check. The bytes are
// described in format/journalfile.h.
#include "database.h"
#include "databasefile.h"
#include "question.h"

#include "format/fileops.h"
#include "format/journalfile.h"
#include "format/result.h"
#include "format/sidefiles.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace journal {

// The byte each command is written under, and the command a kind of record is: none for the
// record's own kinds (the parts of a level given back, and the record that takes them).
RecordKind recordKindOf(CommandKind kind);
std::optional<CommandKind> commandKindOf(RecordKind kind);
// The command a record holds, and the record of a command; a record whose kind or texts are no
// command's gives none.
std::optional<Command> commandOf(const JournalRecord& record);
JournalRecord recordOf(const Command& command);

// Why records cannot be applied: the first record that does not fit (number, from 1, of records)
// and what is wrong with it.
struct Mismatch {
    enum class Kind {
        NotOurs,       // no command the program writes, or parts out of order
        NothingToUndo, // the undo of a delete of all level's questions that is not in the record
        Refused,       // the command's check refused it (refusal), as the command at level and
                       // index
    };
    size_t record = 0;
    size_t records = 0;
    Kind kind = Kind::NotOurs;
    int level = 0;
    int index = 0;
    Refusal refusal;

    bool operator==(const Mismatch&) const = default;
};

// Checks that records can be applied to the lists in order, as the commands that wrote them could
// have made them: each must fit the lists as the ones before it left them (a level that exists, a
// question that is there, a new question at the end of its level, no level over 65,535 questions)
// and carry texts a command could have written (the required ones given, none longer than its box
// lets a new question have or than the file holds).
Result<void, Mismatch> check(const Database& db, const std::vector<JournalRecord>& records);
// Applies records that pass check to the lists, all or nothing: when they do not, the lists are
// untouched.
Result<void, Mismatch> apply(Database& db, const std::vector<JournalRecord>& records);

} // namespace journal

// The record of unsaved changes of one database. It hears of every command through
// aboutToApply (add it as a listener of the database), starts the file at the first change, and
// syncs every record before the command goes on. A record it cannot write does not stop the
// command: the journal stops writing until the changes are saved or dropped, and tells why once,
// at once, to whoever listens for it (onFailure).
class ChangeJournal : public StoreListener, public SaveObserver {
public:
    // Why the record could not be written: its name and the system's error.
    struct WriteFailure {
        std::string path;
        int err = 0;
    };
    // Why the record of changes saved or dropped could not be removed; marked: it now says itself
    // that its changes are gone.
    struct DiscardFailure {
        std::string path;
        int err = 0;
        bool marked = false;
    };
    // Why a record that the start found could not be applied: the first record that does not fit,
    // and where the record is now (aside, or still path when it could not be set aside).
    struct RestoreFailure {
        journal::Mismatch mismatch;
        std::string path;
        std::string aside;
    };

    // The record of file's unsaved changes, which it hears of as a listener of file's database.
    explicit ChangeJournal(DatabaseFile& file, FileOps& ops = systemFileOps());
    // Lets the file go and keeps it: ending without saving is what the record is for.
    ~ChangeJournal() override;
    ChangeJournal(const ChangeJournal&) = delete;
    ChangeJournal& operator=(const ChangeJournal&) = delete;

    // The record of a database file, by the name it is opened under.
    static std::string pathFor(const std::string& databaseName) {
        return databaseName + RecordSuffix;
    }
    // The record of the database's file; empty while it holds none.
    std::string path() const;

    void aboutToApply(const Command& command) override;
    // A save is about to put its new file in place: the record says so first.
    void aboutToReplace(const struct stat& newFile) override;

    // The changes were saved or dropped: the record is removed. When it cannot be removed (a
    // folder that cannot be written), it is marked as dropped so that no start offers it back,
    // and the failure says what became of it.
    Result<void, DiscardFailure> discard();
    // The program ends without saving: the record is let go, whole, and stays on disk.
    void release();
    // The record is being written (a change was recorded and nothing has failed since).
    bool isWriting() const { return m_fd >= 0; }
    // Who hears, when it happens and only once until the changes are saved or dropped, that the
    // record could not be written. It is told in the middle of a command (before the command
    // changes anything) or of a save: it takes note, and tells the user once that is over.
    void onFailure(std::function<void(const WriteFailure&)> listener) {
        m_onFailure = std::move(listener);
    }

    // What the start found beside the database it has just opened.
    struct Found {
        enum class What {
            Nothing,  // no record, or one with nothing in it (removed), or with nothing but an
                      // entry cut short before it took effect (kept aside, without a word)
            Belongs,  // a record of this file as it is now: ask whether to apply it
            SetAside, // the file changed since, or the record cannot be read: it was kept aside
        };
        // SetAside: why.
        enum class Why {
            None,
            Unreadable, // it cannot be read
            NotAFile,   // a pipe, a directory: not read
            TooLarge,   // larger than a record of changes gets: not read
            Damaged,    // a change that cannot be read with more after it (records: before it)
            Changed,    // the database file (fileName) was changed or replaced since
            DoesNotFit, // a change that does not fit the database (mismatch)
        };
        What what = What::Nothing;
        Why why = Why::None;
        journal::Reading reading; // Belongs: the changes to apply; firstChange: when they began
        std::string path;         // the record's name
        std::string aside;        // SetAside, or Nothing for an entry cut short: the name it is
                                  // kept under; empty when it stayed
        std::string fileName;     // the database file
        journal::Mismatch mismatch;
    };
    Found find();
    // Applies what find() read and goes on writing the same record (the changes are still
    // unsaved, and the first change's time stays). A record that does not fit the lists is kept
    // aside instead, and the failure says so.
    Result<void, RestoreFailure> restore(const journal::Reading& reading);

private:
    bool write(const std::string& bytes, bool first);
    // The bytes that record a command.
    std::string recordBytes(const Command& command);
    // Appends a mark after the whole records of m_path (a torn one cut off), synced.
    bool appendMark(const std::string& bytes);
    void fail(int err);
    void closeFile();
    // Renames the record to a dated name beside it; returns that name, or empty.
    std::string setAside(const std::string& path);

    DatabaseFile& m_file;
    Database& m_db;
    FileOps& m_ops;
    // The record's own commands are being applied again: they are written already.
    bool m_replaying = false;
    // For each level, the deletes of all its questions in this record that nothing has given back
    // yet: while there is one, an undo of it names it rather than writing the questions out.
    LevelCounts m_deletedLevels{};
    int m_fd = -1;
    size_t m_end = 0;
    std::string m_path;
    // Writing failed: nothing more is written until the changes are saved or dropped.
    bool m_failed = false;
    std::function<void(const WriteFailure&)> m_onFailure;
};
