#pragma once
// The record of unsaved changes as bytes (pitanja_user.dat.izmene beside the database): each
// command on the questions, appended as one small checksummed record before it takes effect, and
// the marks a save or a drop leaves. The writer and the replay are in core/journal.h; this is what
// both agree a byte means, and nothing else.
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
// An undo is written as a change of its own (kinds 9 to 14 above, framed the same way; a program
// that knows only kinds 1 to 6 finds a record it cannot read and sets the file aside whole). A
// level given back after a delete of all its questions is named by the delete's own record while
// that is in the file (kind 12, a few bytes however many questions); otherwise its questions are
// written, as parts (kind 13) followed by the record that takes them (kind 14), in one write and
// one sync, and parts without that record after them are ignored.
//
// A record is whole or it is ignored: a crash in the middle of an append leaves a last record whose
// checksum fails, and everything before it still applies. Only the last record can be torn that
// way; a record that fails its checksum with whole records after it, or with more bytes after it
// than one record can take, is damage, and nothing of such a file is applied.
//
// The file is never read past MaxFileBytes, and the writer stops before it grows past them.
#include "fileops.h"
#include "questionfile.h"

#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <vector>

// The kinds of record, by the byte that says which (their wire values, fixed for good: every
// record file ever written reads the same). The commands themselves are named in core/command.h,
// which maps each to its kind here; the last two kinds are the record's own, never a command.
enum class RecordKind : uint8_t {
    Add = 1,         // a new question at the end of the level
    Change = 2,      // the nine texts of a question rewritten
    SetCategory = 3, // the category of a question set
    Delete = 4,      // a question freed
    DeleteAll = 5,   // every question of the level freed
    Move = 6,        // a question appended to another level and freed here
    // (7 and 8 are the marks.) The kinds an undo writes, each putting back what a command took:
    Insert = 9,        // a question put back at index (the undo of a delete)
    Rewrite = 10,      // the nine texts of a question put back (the undo of a change)
    MoveBack = 11,     // the last question of target put back at index here (the undo of a move)
    RestoreLevel = 12, // the level, empty, gets back the index questions that the last delete
                       // of all its questions still in the record freed
    // Only in the record: a level given back whose questions must be written out.
    LevelPart = 13,        // questions for a RestoreFromParts, index the place of the first: 9
                           // texts each
    RestoreFromParts = 14, // the level, empty, gets the index questions of the parts just before
};
// One command as the record holds it: levels by number, texts as their bytes.
struct JournalRecord {
    RecordKind kind = RecordKind::Add;
    int level = 1;
    int index = 0;
    int target = 0; // Move only
    // nine for Add, Change, Insert and Rewrite, the category for SetCategory, nine a question for
    // LevelPart
    std::vector<std::string> texts;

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

// How many texts a record of this kind carries: nine for a question, one for a category, none
// for the rest; -1 for a kind that is no change, or one whose texts are not counted (LevelPart).
int textCount(int kind);
// The parts and the final record that give a level back its questions (texts: nine a question),
// each part small enough to be read back.
std::vector<JournalRecord> levelRecords(int level, const std::vector<std::string>& texts);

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

} // namespace journal
