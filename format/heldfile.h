#pragma once
// A file held open for reading and writing and locked against every other holder (flock, exclusive,
// non-blocking) until it is released. The lock belongs to the descriptor; a save puts a new file in
// the old one's place, locked before it takes the name, so that no other holder can take the file
// at any moment.
#include "fileops.h"
#include "parallel.h"
#include "piece.h"
#include "result.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Reads `want` bytes of a file from offset `at` into buf, fewer when the file is shorter (done
// tells how many); retries interrupted reads. Returns 0 or the errno of the failure.
int readAt(FileOps& ops, int fd, size_t at, void* buf, size_t want, size_t& done);
// The same from offset 0.
inline int readFromStart(FileOps& ops, int fd, void* buf, size_t want, size_t& done) {
    return readAt(ops, fd, 0, buf, want, done);
}

class HeldFile {
public:
    // Why creating or opening gave no file to hold.
    enum class OpenFailure {
        Exists,       // create only: a file of that name is there; open that one instead
        CannotCreate, // no file could be made under the name
        CannotOpen,   // the file could not be opened, is no regular file, or another holder
                      // has it
    };
    using Opened = Result<std::unique_ptr<HeldFile>, OpenFailure>;

    // Creates a new file and holds it.
    static Opened create(FileOps& ops, const std::string& fileName);
    // Opens an existing regular file and holds it. The name should be absolute: the error shows it
    // as given.
    static Opened openExisting(FileOps& ops, const std::string& fileName);

    // Releases the file: closes the descriptor, which drops the lock, without writing.
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    const std::string& fileName() const { return m_fileName; }
    int descriptor() const { return m_fd; }

    // Size in bytes, or -1 when the system cannot tell.
    long long size() const;
    // Where the name the file was opened under leads now.
    enum class NameState {
        Held,    // to the file held
        Missing, // nowhere: the file was deleted or renamed away
        Other,   // to another file: the file was replaced
    };
    NameState nameState() const;

    // Puts image (its pieces one after another) in the file's place, all or nothing: a new file
    // beside it is written, synced, given the old one's permissions and owner (as far as the system
    // lets), locked, and then renamed over the name the file was opened under (over the target of a
    // symbolic link, so the link stays a link); the directory is synced; the new file is held from
    // then on and the old one let go. A crash at any instant leaves the old file or the new one
    // under the name, and at most the new file's leftover beside it, which removeLeftovers()
    // clears. keepOldAs, when given, is a name in the same directory that keeps the old file (a
    // second link to it, no copy).
    //
    // beforeRename, when given, is called with the new file's descriptor once it is written and
    // synced, right before the rename.
    enum class Step {
        NewFile, // the new file beside the old one could not be made (pendingName())
        Write,   // it could not be locked, given its owner, written or synced
        KeepOld, // the second name for the old file could not be made
        Rename,  // the new file could not take the name
    };
    // Why a replace failed: at which step, the system's error number, and whether the name still
    // leads to the old file, as it was.
    struct ReplaceFailure {
        Step step = Step::NewFile;
        int err = 0;
        bool untouched = true;
    };
    Result<void, ReplaceFailure> replace(const std::vector<Piece>& image,
                                         const std::string& keepOldAs,
                                         const std::function<void(int fd)>& beforeRename = {});
    Result<void, ReplaceFailure> replace(const char* image, size_t size,
                                         const std::string& keepOldAs) {
        return replace(std::vector<Piece>{{image, size}}, keepOldAs);
    }

    // The name a save's new file has before it takes the file's place.
    std::string pendingName() const;
    // Removes what an interrupted save left (its new file, never renamed): run while held.
    void removeLeftovers();
    // The name the file's place has: the target of the name when it is a symbolic link.
    std::string placeName() const;

private:
    // Closes the replaced file's descriptor beside the program (see replace()); finishClosing()
    // waits for a close still running.
    void letGo(int fd);
    void finishClosing();
    std::unique_ptr<SecondThread> m_closing;

    HeldFile(FileOps& ops, int fd, std::string fileName);

    FileOps& m_ops;
    int m_fd;
    std::string m_fileName;
};
