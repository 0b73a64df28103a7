#include "heldfile.h"

#include "prefault.h"

#include <cerrno>
#include <cstdint>
#include <memory>
#include <new>
#include <sys/file.h>

namespace {

// Takes the exclusive hold without waiting: a file someone else holds is refused at once.
bool lockExclusive(FileOps& ops, int fd) {
    int r;
    do {
        r = ops.flock(fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    return r == 0;
}

// Writes all of data at offset 0. A write that reports no progress is a failure: the loop must
// never spin on a device that takes nothing.
int writeAll(FileOps& ops, int fd, const char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ops.pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0 || static_cast<size_t>(n) > size - done)
            return EIO;
        done += static_cast<size_t>(n);
    }
    return 0;
}

// Reads the first `size` bytes (fewer when the file is shorter) into memory that is not cleared
// first: every byte kept is read. Returns 0 or the errno of the failure.
int readWhole(FileOps& ops, int fd, size_t size, std::unique_ptr<char[]>& out, size_t& done) {
    try {
        out = std::make_unique_for_overwrite<char[]>(size);
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
    prefault(out.get(), size);
    return readFromStart(ops, fd, out.get(), size, done);
}

int truncateTo(FileOps& ops, int fd, size_t size) {
    int r;
    do {
        r = ops.ftruncate(fd, static_cast<off_t>(size));
    } while (r != 0 && errno == EINTR);
    return r == 0 ? 0 : errno;
}

int syncFile(FileOps& ops, int fd) {
    int r;
    do {
        r = ops.fsync(fd);
    } while (r != 0 && errno == EINTR);
    return r == 0 ? 0 : errno;
}

} // namespace

HeldFile::HeldFile(FileOps& ops, int fd, std::string fileName)
    : m_ops(ops), m_fd(fd), m_fileName(std::move(fileName)) {}

HeldFile::~HeldFile() {
    m_ops.close(m_fd);
}

HeldFile::Result HeldFile::create(FileOps& ops, const std::string& fileName) {
    const int fd =
        ops.open(fileName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        if (errno == EEXIST)
            return {nullptr, Result::Failure::Exists, {}};
        return {nullptr, Result::Failure::CannotCreate, "Cannot create file " + fileName};
    }
    // Between creating and locking, another holder may have opened and locked it first.
    if (!lockExclusive(ops, fd)) {
        ops.close(fd);
        return {nullptr, Result::Failure::CannotOpen, "Cannot open file " + fileName};
    }
    return {std::unique_ptr<HeldFile>(new HeldFile(ops, fd, fileName)), Result::Failure::None, {}};
}

HeldFile::Result HeldFile::openExisting(FileOps& ops, const std::string& fileName) {
    const auto refused = [&] {
        return Result{nullptr, Result::Failure::CannotOpen, "Cannot open file " + fileName};
    };
    const int fd = ops.open(fileName.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY, 0);
    if (fd < 0)
        return refused();
    struct stat st;
    if (ops.fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !lockExclusive(ops, fd)) {
        ops.close(fd);
        return refused();
    }
    return {std::unique_ptr<HeldFile>(new HeldFile(ops, fd, fileName)), Result::Failure::None, {}};
}

int readFromStart(FileOps& ops, int fd, void* buf, size_t want, size_t& done) {
    char* const out = static_cast<char*>(buf);
    done = 0;
    while (done < want) {
        const ssize_t n = ops.pread(fd, out + done, want - done, static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            break; // the file became shorter since its size was taken
        done += static_cast<size_t>(n);
    }
    return 0;
}

long long HeldFile::size() const {
    struct stat st;
    if (m_ops.fstat(m_fd, &st) != 0)
        return -1;
    return static_cast<long long>(st.st_size);
}

bool HeldFile::readAll(std::string& out, size_t maxBytes) const {
    const long long fileSize = size();
    if (fileSize < 0)
        return false;
    size_t want = static_cast<size_t>(fileSize);
    if (want > maxBytes)
        want = maxBytes;
    try {
        out.resize(want);
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return false;
    }
    size_t done = 0;
    if (const int err = readFromStart(m_ops, m_fd, out.data(), want, done)) {
        errno = err;
        return false;
    }
    out.resize(done);
    return true;
}

int HeldFile::replace(const char* image, size_t imageSize, bool& rolledBack) {
    rolledBack = true;

    // The old content is kept in memory so that it can be written back if the new image cannot
    // be written whole.
    const long long oldSize = size();
    if (oldSize < 0)
        return errno;
    std::unique_ptr<char[]> old;
    size_t oldBytes = 0;
    if (const int err = readWhole(m_ops, m_fd, static_cast<size_t>(oldSize), old, oldBytes))
        return err;

    // Reserve the room first: on a full disk this fails before any old byte is touched. The room
    // covers the old content too, so that writing it back cannot run out of space either.
    const size_t room = imageSize > oldBytes ? imageSize : oldBytes;
    if (room > 0) {
        int r;
        do {
            r = m_ops.fallocate(m_fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(room));
        } while (r != 0 && errno == EINTR);
        if (r != 0 && errno != EOPNOTSUPP && errno != ENOSYS)
            return errno;
    }

    int err = writeAll(m_ops, m_fd, image, imageSize);
    if (err == 0)
        err = truncateTo(m_ops, m_fd, imageSize);
    if (err == 0)
        err = syncFile(m_ops, m_fd);
    if (err == 0)
        return 0;

    // Put the old content back, into room that was reserved for it.
    rolledBack = writeAll(m_ops, m_fd, old.get(), oldBytes) == 0 &&
                 truncateTo(m_ops, m_fd, oldBytes) == 0 && syncFile(m_ops, m_fd) == 0;
    return err;
}
