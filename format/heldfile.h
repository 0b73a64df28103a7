#pragma once
// A file held open for reading and writing and locked against every other holder (flock, exclusive,
// non-blocking) until it is released. The lock belongs to the one descriptor, which stays the same
// for as long as the file is held.
#include "fileops.h"

#include <memory>
#include <string>

// Reads the first `want` bytes of a file from offset 0 into buf, fewer when the file is shorter
// (done tells how many); retries interrupted reads. Returns 0 or the errno of the failure.
int readFromStart(FileOps& ops, int fd, void* buf, size_t want, size_t& done);

class HeldFile {
public:
    // What creating or opening gave: the file held, or why not.
    struct Result {
        enum class Failure {
            None,         // file is held
            Exists,       // create only: a file of that name is there; open that one instead
            CannotCreate, // error: "Cannot create file <name>"
            CannotOpen,   // error: "Cannot open file <name>" (another holder included)
        };
        std::unique_ptr<HeldFile> file;
        Failure failure = Failure::None;
        // The platform's wording of the failure, naming the file as given.
        std::string error;
    };

    // Creates a new file and holds it.
    static Result create(FileOps& ops, const std::string& fileName);
    // Opens an existing regular file and holds it. The name should be absolute: the error shows it
    // as given.
    static Result openExisting(FileOps& ops, const std::string& fileName);

    // Releases the file: closes the descriptor, which drops the lock, without writing.
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    const std::string& fileName() const { return m_fileName; }
    int descriptor() const { return m_fd; }

    // Size in bytes, or -1 with errno set.
    long long size() const;
    // Reads the whole file, or its first maxBytes bytes; false with errno set on an error.
    bool readAll(std::string& out, size_t maxBytes = static_cast<size_t>(-1)) const;
    // Replaces the whole content with image, in place, through the held descriptor: the room is
    // reserved first, the old bytes are kept until the new ones are written and synced, and on any
    // failure the old content is written back. Returns 0 on success or the errno of the failure;
    // after a failure, rolledBack tells whether the file certainly holds its old content (it was
    // never touched, or it was written back and synced).
    int replace(const char* image, size_t size, bool& rolledBack);

private:
    HeldFile(FileOps& ops, int fd, std::string fileName);

    FileOps& m_ops;
    int m_fd;
    std::string m_fileName;
};
