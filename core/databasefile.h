#pragma once
// The database file, pitanja_user.dat, apart from the questions it holds: the one object that
// knows it. It holds the file open and locked from an open until a close or its destruction, knows
// where each level's records are and which levels have not been read yet, the stamps that tell
// whether the file was written behind the lock, the damage found, and the save. The questions are
// in a Database, which this fills at an open and writes at a save; the database asks it for a level
// not read yet the first time the level is wanted (LevelSource), and nobody else asks for a level
// to be read.
//
// The checker and the tool read through the same object (readBytes): the bytes of a file they do
// not hold, read whole into the same lists, and what that reading found of the file (reading()).
//
// Opening a sound file checks the whole of it (every level's records where the position table
// says they are) but reads only level I, which a window shows first; the records of another level
// are made from the file when the database is first asked for them, or while the program is idle
// (readAhead). A window can thus show its first level without waiting for the other three. A file
// that the check finds damaged or foreign is read whole at once. This is what start-up waits for:
// measured again in one sitting once the file had an object of its own, the window with the full
// database (four levels of 65,535 questions) was up in 66-71 ms against 100-200 ms with every
// level read at the open, with 48 MiB against 93 MiB, and a reopen took 8.1-8.7 ms against 18 ms.
//
// A reopen of the file the last check found sound, unchanged since, takes that check's findings
// instead of following levels II to IV again: 8.0-9.0 ms against 10.7-11.2 ms for the full
// database, in the same sitting.
#include "database.h"

#include "format/fileops.h"
#include "format/heldfile.h"
#include "format/questionfile.h"

#include <array>
#include <ctime>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

// What a save did, and when it did not save, why: as values, which the catalogue (catalogue/)
// puts in the user's words. When it needs the user's consent first, the reason is what to ask; a
// Yes means calling save() again with the consent added.
struct SaveResult {
    enum class Outcome {
        Saved,        // the file holds the database
        NeedsConsent, // nothing written: ask about reason (Yes/No), then save(consent | consent)
        Failed,       // nothing saved, for the reason below; the file is as it was
    };
    enum class Reason {
        None,
        NoFile,           // the database holds no file (it could not be created or opened)
        TooManyQuestions, // level has more questions than the file can count
        TextTooLong,      // question row (from 1) of level has a text longer than the file takes
        LevelNotWritten,  // level could not be written otherwise
        OutOfMemory,      // no memory for what is written
        NotReplaced,      // the new file could not be put in the old one's place (replace)
        // The questions:
        NameMissing,   // the name the file was opened under leads nowhere now
        NameReplaced,  // it leads to another file now
        Foreign,       // the file held is not a database
        Damaged,       // the file held is damaged: it would be kept as keepAs
        WrittenBehind, // another program wrote the file held since it was read or saved (the
                       // lock does not keep out one that ignores it): it would be kept as keepAs
    };
    // What stands where the new file is written first, when making it failed because something
    // is there.
    enum class Blocker { None, Folder, Other };

    Outcome outcome = Outcome::Saved;
    Reason reason = Reason::None;
    unsigned consent = 0;
    // The file held, by the name it was opened under.
    std::string fileName;
    int level = 0;
    int row = 0;
    // NotReplaced: the step and the system's error; the file's place (a folder that refuses is
    // named by it) and the name the new file is written under first, and what stands there.
    HeldFile::ReplaceFailure replace;
    std::string place;
    std::string pending;
    Blocker blocker = Blocker::None;
    // Damaged, WrittenBehind: the name the file held keeps beside the new one.
    std::string keepAs;
    // NoFile: the system's error of the open that gave no file (0: none known), and whether it
    // was making a new file (the folder refused) or opening the one there; fileName is the name.
    int openErr = 0;
    bool openCreating = false;

    bool saved() const { return outcome == Outcome::Saved; }
};

// What opening the database found, as values: the catalogue puts what the user is to be told, if
// anything, in words.
struct OpenResult {
    enum class Outcome {
        Created,      // there was no file, or an empty one: it now holds the empty database
                      // (written tells whether writing it failed)
        Loaded,       // the file's questions are in the lists
        Foreign,      // the file is not a database: nothing loaded (warning)
        Damaged,      // the file ends inside a level (what was whole is loaded), its position
                      // table disagrees with its levels, or bytes follow level IV (warning)
        CannotCreate, // the file could not be created (the default error report)
        CannotOpen,   // the file could not be opened or read, or another holder has it (the
                      // default error report)
    };
    // Damaged: how.
    enum class Damage {
        None,
        Cut,      // the file ends inside a level: only its beginning was loaded
        Table,    // the position table disagrees with the levels, which were read as they stand
        Trailing, // extraBytes follow level IV, not loaded
    };
    Outcome outcome = Outcome::Loaded;
    // The name the file was opened under (or could not be).
    std::string fileName;
    Damage damage = Damage::None;
    size_t extraBytes = 0;
    // Created: the save of the empty database.
    SaveResult written;
    // CannotCreate, CannotOpen: the system's error (0: none known).
    int err = 0;

    // The database holds its file: the command goes on. Otherwise it stops after the report.
    bool holdsFile() const {
        return outcome != Outcome::CannotCreate && outcome != Outcome::CannotOpen;
    }
};

// Hears that a save is about to put its new file, written and synced, in the place of the
// database file: from the rename on, the file under the name holds the database.
class SaveObserver {
public:
    virtual ~SaveObserver() = default;
    virtual void aboutToReplace(const struct stat& newFile) = 0;
};

class DatabaseFile : private LevelSource {
public:
    // What the user has agreed to, for save().
    enum Consent : unsigned {
        ReplaceForeign = 1u << 0, // the file held is not a database: replace it
        ReplaceDamaged = 1u << 1, // the file held is damaged: replace it, keeping it beside
        WriteToName = 1u << 2,    // the name no longer leads to the file held: write there
        ReplaceWritten = 1u << 3, // another program wrote the file held: replace it, keeping it
    };

    // The file of database's questions; the file operations can be replaced, so that tests can
    // make them fail.
    explicit DatabaseFile(Database& database, FileOps& ops = systemFileOps());
    // Releases the file without writing (does not save), and takes back the levels not read.
    ~DatabaseFile() override;
    DatabaseFile(const DatabaseFile&) = delete;
    DatabaseFile& operator=(const DatabaseFile&) = delete;

    // The questions this file fills and saves.
    Database& database() { return m_database; }
    const Database& database() const { return m_database; }

    // When the records of a sound file's levels are made: when first needed (see above), or all
    // at once, for a caller that needs every level anyway.
    enum class Reading { WhenNeeded, AtOnce };

    // Opens the file, creating it when missing, and appends what it holds to the database's
    // (empty) lists. When the file cannot be created or opened the database stays open, empty and
    // without a file. A file that is not a database, or that ends inside a level, is told in the
    // result.
    OpenResult open(const std::string& fileName, Reading reading = Reading::WhenNeeded);

    // Reads a database file's bytes, already in memory, into the database's empty lists, every
    // level at once, as the editor reads a file it reads whole: for whoever reads a file without
    // holding it (the checker and the tool, which read a file the editor may hold locked, or
    // standard input). No file is opened, locked or created, and the database holds no file after
    // it (a save fails with NoFile). What the reading found of the file itself is in reading().
    void readBytes(std::shared_ptr<const unsigned char[]> image, size_t size);

    // What the last reading found of the file itself: its damage, where each level's block
    // begins, the counts the blocks announce and the records read whole.
    const questionfile::Reading& reading() const { return m_reading; }
    // Where the position table of the bytes read says a level (1..4) begins: -1 when the bytes end
    // before the table's place for it, or were not kept (a sound file the editor opened).
    long long tablePosition(int level) const;

    // Rewrites the whole file from the four lists. Saved: the file now holds the database and
    // Modified is cleared. Otherwise the file on disk is as it was and Modified keeps its value; a
    // file that is not a database is replaced only with ReplaceForeign in consent. A damaged file
    // is kept beside the new one under a name dated `asked`: a caller that asks the user passes the
    // same moment again with the consent, so that the copy is the one the question named.
    SaveResult save(unsigned consent = 0, std::time_t asked = std::time(nullptr));
    // Who hears of each save's new file before it takes the name (the record of unsaved
    // changes), or none.
    void setSaveObserver(SaveObserver* observer) { m_saveObserver = observer; }

    // Empties the lists, clears the flags and releases the file without writing. Does not save.
    void close();

    // A database has been opened and not closed since (also when the file could then not be
    // opened).
    bool isOpen() const { return m_opened; }
    // The held file, or none.
    HeldFile* held() const { return m_file.get(); }
    // The file held is not a database (its header differs): the first save asks before it
    // replaces it.
    bool isForeign() const { return m_foreign; }
    // The file held was damaged when it was read: the first save asks before it replaces it, and
    // keeps it beside the new one.
    bool isDamaged() const { return m_damaged; }
    // The bytes of the file held are as they were when the open read them, as far as the system
    // tells (its identity, size and modification time); false without a file, when the system
    // cannot tell, and after a save (the file held is another one then).
    bool bytesUnchangedSinceRead();

    // Some level of the file has not been read yet: readAhead() reads the first of them, for a
    // window that has nothing else to do (the database reads a level anyway when it is asked for).
    bool hasUnreadLevels() const;
    void readAhead();

private:
    // Where a level not read yet stands in the file held, as the check at open found it: its
    // count at begin, then count records up to end.
    struct Unread {
        bool waiting = false;
        size_t begin = 0;
        size_t end = 0;
        unsigned count = 0;
    };
    // What tells that the file held has been written since it was opened (the lock does not keep
    // out a program that ignores it).
    struct Stamp {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        long long modifiedSeconds = 0;
        long modifiedNanoseconds = 0;
        // Set by the system at every write and every change of the times: nobody can put it back.
        // But also at a rename, a removal of the name or a change of the permissions, none of which
        // touches a byte.
        long long changedSeconds = 0;
        long changedNanoseconds = 0;
        bool operator==(const Stamp&) const = default;
        // No write has changed the bytes since other was taken (as far as the system tells: the
        // file's identity, size and modification time), whatever was done to its name.
        bool sameBytesAs(const Stamp& other) const {
            return device == other.device && inode == other.inode && size == other.size &&
                   modifiedSeconds == other.modifiedSeconds &&
                   modifiedNanoseconds == other.modifiedNanoseconds;
        }
    };
    bool stamp(Stamp& out);
    // The last file the check found sound, and what it found there: a reopen of that file,
    // unchanged since (the same stamp), need not follow its records again.
    struct Checked {
        bool valid = false;
        Stamp stamp;
        size_t size = 0;
        size_t end = 0;
        std::array<Unread, LevelCount> levels;
    };
    Checked m_checked;
    // Checks a file of size bytes as reading it by its position table would, reads level I and
    // leaves the other levels waiting in m_unread: true, with where level IV ends, when the table
    // is right. False (nothing waiting) for anything else, a read that failed included, which a
    // whole read then sorts out.
    bool checkByPositions(size_t size, size_t& end);
    // Reads the records of a level from the file into list, where u says they are; true when
    // they are exactly what the check found there.
    bool readBlockOf(QuestionList& list, const Unread& u);

    // Takes note of what the reading found at open, for the result.
    OpenResult reported(const questionfile::Reading& reading, const std::string& fileName);
    // Reads the levels from a file's bytes into the (empty) lists.
    questionfile::Reading load(const std::shared_ptr<const unsigned char[]>& image, size_t size);

    // The levels not handed over yet, for the database (LevelSource).
    bool waiting(int level) const override {
        return m_unread[static_cast<size_t>(level - 1)].waiting;
    }
    int count(int level) const override {
        return static_cast<int>(m_unread[static_cast<size_t>(level - 1)].count);
    }
    void handOver(int level, QuestionList& list) override;

    Database& m_database;
    FileOps& m_ops;
    SaveObserver* m_saveObserver = nullptr;
    std::unique_ptr<HeldFile> m_file;
    bool m_opened = false;
    std::array<Unread, LevelCount> m_unread;
    // The file's bytes as they were when the open read them. A save leaves it as it was: no call
    // is made after the new file is in place, where a failure could no longer be told.
    Stamp m_stampRead;
    // The file held as this database last read or wrote it: a save that finds it otherwise asks
    // before it replaces what another program wrote.
    Stamp m_stampHeld;
    bool m_stampKnown = false;
    // Why the last open gave no file: what a save without one tells.
    struct OpenFailure {
        std::string fileName;
        int err = 0;
        bool creating = false;
    } m_openFailure;
    // What the last reading found (open, readBytes), and the bytes readBytes read, whose position
    // table tablePosition gives.
    questionfile::Reading m_reading;
    std::shared_ptr<const unsigned char[]> m_bytesRead;
    bool m_foreign = false;
    // The file was damaged when it was read (cut, a wrong table, bytes after level IV), or a
    // level read later was not what the check at open found.
    bool m_damaged = false;
    // The last save's image, kept for the next one.
    std::unique_ptr<char[]> m_image;
    size_t m_imageRoom = 0;
};

// A level block written from a list, with the file format's writer, appended to stream; false,
// with nothing appended, for a text over 255 bytes or a level over 65,535 questions.
bool writeList(const QuestionList& list, std::string& stream);
