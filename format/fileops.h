#pragma once
// The system calls the held file makes. Tests replace them with ones that fail on purpose
// (a full disk, an I/O error, a short write) to prove that no failure loses data.
#include <fcntl.h>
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
};

// The real system calls.
FileOps& systemFileOps();
