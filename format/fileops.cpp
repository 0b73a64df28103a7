/*
 * Passes each operation straight to the system call of the same name, leaving the return value and
 * errno as the system set them. Two helpers build on this and take the FileOps as a parameter, so
 * a replacement's failures reach them too. One loops over partial writes until the data is out,
 * the other flushes the directory that holds a name.
 */
#include "fileops.h"

#include <cstdio>
#include <sys/file.h>
#include <unistd.h>

// The leading :: picks the system function; without it the member would call itself.
int FileOps::open(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}
int FileOps::close(int fd) {
    return ::close(fd);
}
int FileOps::flock(int fd, int operation) {
    return ::flock(fd, operation);
}
int FileOps::fstat(int fd, struct stat* st) {
    return ::fstat(fd, st);
}
ssize_t FileOps::pread(int fd, void* buf, size_t count, off_t offset) {
    return ::pread(fd, buf, count, offset);
}
ssize_t FileOps::pwrite(int fd, const void* buf, size_t count, off_t offset) {
    return ::pwrite(fd, buf, count, offset);
}
int FileOps::ftruncate(int fd, off_t length) {
    return ::ftruncate(fd, length);
}
int FileOps::fallocate(int fd, int mode, off_t offset, off_t length) {
    return ::fallocate(fd, mode, offset, length);
}
int FileOps::fsync(int fd) {
    return ::fsync(fd);
}
int FileOps::fdatasync(int fd) {
    return ::fdatasync(fd);
}

int FileOps::fchmod(int fd, mode_t mode) {
    return ::fchmod(fd, mode);
}
int FileOps::fchown(int fd, uid_t owner, gid_t group) {
    return ::fchown(fd, owner, group);
}
int FileOps::link(const char* from, const char* to) {
    return ::link(from, to);
}
int FileOps::rename(const char* from, const char* to) {
    return ::rename(from, to);
}
int FileOps::unlink(const char* path) {
    return ::unlink(path);
}

// One shared object: HeldFile::letGo compares addresses with it to recognise the real system
// calls.
FileOps& systemFileOps() {
    static FileOps ops;
    return ops;
}

int writeAll(FileOps& ops, int fd, const char* data, size_t size, size_t offset) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n =
            ops.pwrite(fd, data + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // A zero return sets no errno, so EIO is reported; a count above the remainder would push
        // done past size.
        if (n == 0 || static_cast<size_t>(n) > size - done)
            return EIO;
        done += static_cast<size_t>(n);
    }
    return 0;
}

void syncDirectoryOf(FileOps& ops, const std::string& path) {
    const size_t slash = path.rfind('/');
    // "a.dat" gives ".", "/a.dat" gives "/" and "/x/a.dat" gives "/x".
    const std::string dir = slash == std::string::npos ? "."
                            : slash == 0               ? "/"
                                                       : path.substr(0, slash);
    const int fd =
        retried([&] { return ops.open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0); });
    if (fd < 0)
        return;
    retried([&] { return ops.fsync(fd); });
    ops.close(fd);
}
