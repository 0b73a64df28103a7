#pragma once
// The record of unsaved changes: while the lists hold changes that are not in the file, every
// command that changes them is appended, before it takes effect, as one small checksummed record to
// a file beside the database (pitanja_user.dat.izmene) and synced to the disk. After a kill, a
// crash or a power cut the next start finds the record, checks that it belongs to the database
// file as it is now, and can bring the lists back to where they were by applying the commands
// again. A save, or dropping the changes, removes it; while nothing is unsaved there is none.
//
// The file: a 64-byte header, then the records, all integers little-endian.
//
//   header  0  8  "KVIZIZM1"
//           8  8  device of the database file when the first change was made
//          16  8  its inode
//          24  8  its size in bytes
//          32  8  its modification time, seconds since the epoch
//          40  4  and nanoseconds
//          44  4  zero
//          48  8  when the first change was made, seconds since the epoch
//          56  4  zero
//          60  4  CRC-32 of bytes 0..59
//   record 0  4  n, the length of the payload
//           4  n  payload: kind (1 byte), level 1..4 (1), target level 1..4 or 0 (1), zero (1),
//                 index in the level (4), then the texts, each its length (2) and its bytes:
//                 nine for a new or changed question, the category for a category set
//         4+n  4  CRC-32 of bytes 0..4+n-1
//
// Two more kinds of record mark a point in the changes rather than a change (kind, then three zero
// bytes and a zero index, as above):
//
//   saved    kind 7, then the file a save is about to put in the database's place: device (8),
//            inode (8), size (8), modification time in seconds (8) and nanoseconds (4), zero (4).
//            Written and synced before the rename, so that a start after a kill in between, finding
//            that very file under the name, knows the changes before the mark are in it.
//   dropped  kind 8: the user let the changes before it go, and the record could not be removed.
//
// A record is whole or it is ignored: a crash in the middle of an append leaves a last record whose
// checksum fails, and everything before it still applies. Only the last record can be torn that
// way; a record that fails its checksum with whole records after it, or with more bytes after it
// than one record can take, is damage, and nothing of such a file is applied.
//
// The file is never read past MaxFileBytes, and the writer stops before it grows past them.
#include "database.h"
#include "notice.h"
#include "question.h"

#include "format/fileops.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

class Database;
class QuestionList;

// What one command does to a level.
enum class ChangeKind : uint8_t {
    Add = 1,         // a new question at the end of the level
    Change = 2,      // the nine texts of a question rewritten
    SetCategory = 3, // the category of a question set
    Delete = 4,      // a question freed
    DeleteAll = 5,   // every question of the level freed
    Move = 6,        // a question appended to another level and freed here
};

// A command about to change a level, as the list model tells it. index is where the question is in
// the level's list (not the row it is shown in); for Add, the index the new question will have.
struct ChangeNote {
    ChangeKind kind = ChangeKind::Add;
    const QuestionList* list = nullptr;
    int index = 0;
    const Question* question = nullptr;   // Add, Change: the texts written
    const Text* category = nullptr;       // SetCategory
    const QuestionList* target = nullptr; // Move
};

// Hears of every command before it changes the lists.
class ChangeObserver {
public:
    virtual ~ChangeObserver() = default;
    virtual void aboutToChange(const ChangeNote& note) = 0;
};

// One command as the record holds it: levels by number, texts as their bytes.
struct JournalRecord {
    ChangeKind kind = ChangeKind::Add;
    int level = 1;
    int index = 0;
    int target = 0;                 // Move only
    std::vector<std::string> texts; // nine for Add and Change, the category for SetCategory

    bool operator==(const JournalRecord&) const = default;
};

// The database file as it stood on disk.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modifiedSeconds = 0;
    uint32_t modifiedNanoseconds = 0;

    static FileIdentity of(const struct stat& st);
    // The same file, unchanged: inode, size and modification time to the nanosecond. The device
    // is not compared: a removable disk or a volume manager can give the same file system another
    // device number after a restart, and that is no change of the file.
    bool sameAs(const FileIdentity& other) const {
        return inode == other.inode && size == other.size &&
               modifiedSeconds == other.modifiedSeconds &&
               modifiedNanoseconds == other.modifiedNanoseconds;
    }
};

namespace journal {

inline constexpr size_t HeaderSize = 64;
// The most bytes a record of changes may have: tens of thousands of commands with the longest
// texts, and still read in a fraction of a second at the start.
inline constexpr size_t MaxFileBytes = size_t{64} << 20;

std::string encodeHeader(const FileIdentity& file, int64_t firstChange);
std::string encodeRecord(const JournalRecord& record);
// The marks: a save is putting this file in the database's place; the changes so far were dropped.
std::string encodeSavedMark(const FileIdentity& file);
std::string encodeDroppedMark();

// What a record file holds.
struct Reading {
    enum class State {
        Missing,    // there is none
        Empty,      // nothing to apply: cut before its header was whole, or no whole record
        Unreadable, // not a record of changes, or it could not be read
        NotAFile,   // a pipe, a device, a directory: not read at all
        TooLarge,   // more than MaxFileBytes: not read at all
        Damaged,    // a record that cannot be read with more after it (records: those before it)
        Read,       // the header and at least one record or mark
    };
    State state = State::Missing;
    FileIdentity file;
    int64_t firstChange = 0;
    std::vector<JournalRecord> records;
    // The marks, in order; before is the number of records that come before each.
    struct Mark {
        size_t before = 0;
        bool saved = false; // a save's mark (with the file it put in place); otherwise dropped
        FileIdentity file;
    };
    std::vector<Mark> marks;
    // Where the last whole record ends; a torn record after it is ignored.
    size_t wholeEnd = 0;
    bool tornTail = false;
};
Reading parse(const std::string& bytes);
// Reads the record file without waiting on it (a pipe with no writer) and without reading one that
// is not a regular file or is larger than MaxFileBytes.
Reading read(FileOps& ops, const std::string& path);

// Where the records still to be applied to the database file, as it is now, begin: after the last
// point at which that file held every change before it (the record's start, when the record was
// begun on this file, or a save's mark of this file), and after the last drop. False when no such
// point is this file: the record belongs to another file, or to this one before it was changed;
// first then tells where the records not dropped begin.
bool pendingFrom(const Reading& reading, const FileIdentity& now, size_t& first);

// Checks that records can be applied to the lists in order, as the commands that wrote them could
// have made them: each must fit the lists as the ones before it left them (a level that exists, a
// question that is there, a new question at the end of its level, no level over 65,535 questions)
// and carry texts a command could have written (the required ones given, none longer than its box
// lets a new question have or than the file holds). False, with why (naming the record), otherwise.
bool check(const Database& db, const std::vector<JournalRecord>& records, std::string* why);
// Applies records that pass check to the lists, all or nothing: false, with the lists untouched
// and why, when they do not.
bool apply(Database& db, const std::vector<JournalRecord>& records, std::string* why = nullptr);

// A moment as the program shows it to the user: 16.12.2026. 10:45:00, local time.
std::string shownTime(int64_t secondsSinceEpoch);

} // namespace journal

// The record of unsaved changes of one database. It hears of every command through
// aboutToChange, starts the file at the first change, and syncs every record before the command
// goes on. A record it cannot write does not stop the command: the journal stops writing until the
// changes are saved or dropped, and tells why once (takeFailure).
class ChangeJournal : public ChangeObserver, public SaveObserver {
public:
    explicit ChangeJournal(Database& db, FileOps& ops = systemFileOps());
    // Lets the file go and keeps it: ending without saving is what the record is for.
    ~ChangeJournal() override;
    ChangeJournal(const ChangeJournal&) = delete;
    ChangeJournal& operator=(const ChangeJournal&) = delete;

    // The record of a database file, by the name it is opened under.
    static std::string pathFor(const std::string& databaseName) { return databaseName + ".izmene"; }
    // The record of the database's file; empty while it holds none.
    std::string path() const;

    void aboutToChange(const ChangeNote& note) override;
    // A save is about to put its new file in place: the record says so first.
    void aboutToReplace(const struct stat& newFile) override;

    // The changes were saved or dropped: the record is removed. When it cannot be removed (a
    // folder that cannot be written), it is marked as dropped so that no start offers it back,
    // and the notice says what became of it; false then.
    bool discard(Notice* notice = nullptr);
    // The program ends without saving: the record is let go, whole, and stays on disk.
    void release();
    // The record is being written (a change was recorded and nothing has failed since).
    bool isWriting() const { return m_fd >= 0; }
    // Why the last record could not be written, once: the caller tells the user.
    bool takeFailure(Notice& notice);

    // What the start found beside the database it has just opened.
    struct Found {
        enum class What {
            Nothing,  // no record, or one with nothing in it (removed)
            Belongs,  // a record of this file as it is now: ask whether to apply it
            SetAside, // the file changed since, or the record cannot be read: it was kept aside
        };
        What what = What::Nothing;
        journal::Reading reading;
        Notice notice; // Belongs: the question to ask; SetAside: what to tell
    };
    Found find();
    // Applies what find() read and goes on writing the same record (the changes are still
    // unsaved, and the first change's time stays). A record that does not fit the lists is kept
    // aside instead, and the notice says so.
    bool restore(const journal::Reading& reading, Notice& notice);

private:
    bool write(const std::string& bytes, bool first);
    // Appends a mark after the whole records of m_path (a torn one cut off), synced.
    bool appendMark(const std::string& bytes);
    void fail(int err);
    void closeFile();
    // Renames the record to a dated name beside it; returns that name, or empty.
    std::string setAside(const std::string& path);

    Database& m_db;
    FileOps& m_ops;
    int m_fd = -1;
    size_t m_end = 0;
    std::string m_path;
    // Writing failed: nothing more is written until the changes are saved or dropped.
    bool m_failed = false;
    Notice m_failure;
};
