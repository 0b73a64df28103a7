#pragma once
// The system calls the held file makes. Tests replace them with ones that fail on purpose
// (a full disk, an I/O error, a short write) to prove that no failure loses data. pread may be
// called from two threads at once (the tool reads a large file in two halves), and close of the
// file a save replaced runs on a second thread while the save goes on; the rest from one at a
// time.
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

class FileOps {
public:
    virtual ~FileOps() = default;
    virtual int open(const char* path, int flags, mode_t mode);
    virtual int close(int fd);
    virtual int flock(int fd, int operation);
    virtual int fstat(int fd, struct stat* st);
    virtual ssize_t pread(int fd, void* buf, size_t count, off_t offset);
    virtual ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset);
    virtual int ftruncate(int fd, off_t length);
    virtual int fallocate(int fd, int mode, off_t offset, off_t length);
    virtual int fsync(int fd);
    virtual int fdatasync(int fd);
    virtual int fchmod(int fd, mode_t mode);
    virtual int fchown(int fd, uid_t owner, gid_t group);
    virtual int link(const char* from, const char* to);
    virtual int rename(const char* from, const char* to);
    virtual int unlink(const char* path);
};

// The real system calls.
FileOps& systemFileOps();

// Makes a call again while it is interrupted before it did anything.
template <class Call> auto retried(Call&& call) {
    decltype(call()) r;
    do {
        r = call();
    } while (r < 0 && errno == EINTR);
    return r;
}

// Writes all of data at offset. A write that reports no progress is a failure: the loop must never
// spin on a device that takes nothing. Returns 0 or the errno of the failure.
int writeAll(FileOps& ops, int fd, const char* data, size_t size, size_t offset);

// Makes a name created, renamed or removed in the directory of path durable (best effort: a
// directory that cannot be opened or synced is left as it is).
void syncDirectoryOf(FileOps& ops, const std::string& path);
