#include "heldfile.h"

#include "prefault.h"
#include "sidefiles.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include <sys/file.h>
#include <unistd.h>

namespace {

// Takes the exclusive hold without waiting: a file someone else holds is refused at once.
bool lockExclusive(FileOps& ops, int fd) {
    int r;
    do {
        r = ops.flock(fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    return r == 0;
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
    finishClosing();
    m_ops.close(m_fd);
}

void HeldFile::letGo(int fd) {
    // The old file's last descriptor frees its blocks and pages when it closes, which for a large
    // database is a good part of the save: measured in one sitting, a save of the full database
    // took 19 ms with the close in line against 15 ms with it beside, of the worst database 58-64
    // ms against 47 ms; measured again once the close went through the file operations, 28-40 ms
    // against 25-41 ms (median 32 against 27.5) and 80-86 ms against 61-72 ms (median 84 against
    // 70.5) on a busier machine. So the close runs on a second thread, through the same file
    // operations as every other call (a test's can fail or stall it), and the next save or the
    // release of the file waits for it. Nothing depends on how it ends: the new file is in place
    // and synced, and the old descriptor was never written.
    finishClosing();
    FileOps& ops = m_ops;
    m_closing = std::make_unique<SecondThread>([&ops, fd] { ops.close(fd); });
    if (m_closing->running())
        return;
    m_closing.reset(); // no thread to be had: close it here
    m_ops.close(fd);
}

void HeldFile::finishClosing() {
    if (m_closing) {
        m_closing->join();
        m_closing.reset();
    }
}

HeldFile::Opened HeldFile::create(FileOps& ops, const std::string& fileName) {
    const int fd =
        ops.open(fileName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0)
        return failWith(errno == EEXIST ? OpenFailure::Exists : OpenFailure::CannotCreate);
    // Between creating and locking, another holder may have opened and locked it first.
    if (!lockExclusive(ops, fd)) {
        ops.close(fd);
        return failWith(OpenFailure::CannotOpen);
    }
    return std::unique_ptr<HeldFile>(new HeldFile(ops, fd, fileName));
}

HeldFile::Opened HeldFile::openExisting(FileOps& ops, const std::string& fileName) {
    const int fd = ops.open(fileName.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY, 0);
    if (fd < 0)
        return failWith(OpenFailure::CannotOpen);
    struct stat st;
    if (ops.fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !lockExclusive(ops, fd)) {
        ops.close(fd);
        return failWith(OpenFailure::CannotOpen);
    }
    return std::unique_ptr<HeldFile>(new HeldFile(ops, fd, fileName));
}

int readAt(FileOps& ops, int fd, size_t at, void* buf, size_t want, size_t& done) {
    char* const out = static_cast<char*>(buf);
    done = 0;
    while (done < want) {
        const ssize_t n = ops.pread(fd, out + done, want - done, static_cast<off_t>(at + done));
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

std::string HeldFile::placeName() const {
    char* real = ::realpath(m_fileName.c_str(), nullptr);
    if (!real)
        return m_fileName; // nothing there (yet): the name itself
    std::string out(real);
    std::free(real);
    return out;
}

std::string HeldFile::pendingName() const {
    return placeName() + PendingSuffix;
}

HeldFile::NameState HeldFile::nameState() const {
    struct stat named;
    struct stat held;
    if (::stat(m_fileName.c_str(), &named) != 0)
        return NameState::Missing;
    if (::fstat(m_fd, &held) != 0)
        return NameState::Other;
    return named.st_dev == held.st_dev && named.st_ino == held.st_ino ? NameState::Held
                                                                      : NameState::Other;
}

void HeldFile::removeLeftovers() {
    m_ops.unlink(pendingName().c_str());
}

Result<void, HeldFile::ReplaceFailure>
HeldFile::replace(const std::vector<Piece>& image, const std::string& keepOldAs,
                  const std::function<void(int fd)>& beforeRename) {
    size_t size = 0;
    for (const Piece& p : image)
        size += p.size;
    // Until the rename, the name leads to the old file as it was, whatever fails.
    Step step = Step::NewFile;
    const auto failedWith = [&](int err) { return failWith(ReplaceFailure{step, err}); };
    struct stat old;
    if (m_ops.fstat(m_fd, &old) != 0)
        return failedWith(errno);
    const std::string place = placeName();
    const std::string pending = place + PendingSuffix;

    // A leftover of an interrupted save is ours: the file's lock keeps every other holder out.
    retried([&] { return m_ops.unlink(pending.c_str()); });
    const int fd = retried([&] {
        return m_ops.open(pending.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                          old.st_mode & 07777);
    });
    if (fd < 0)
        return failedWith(errno);
    step = Step::Write;
    bool kept = false;
    const auto fail = [&](int err) {
        m_ops.close(fd);
        retried([&] { return m_ops.unlink(pending.c_str()); });
        if (kept)
            retried([&] { return m_ops.unlink(keepOldAs.c_str()); });
        return failedWith(err);
    };
    // Locked before it has the name: from the rename on, the file at the name is ours already.
    if (!lockExclusive(m_ops, fd))
        return fail(errno);
    // The umask may have taken bits away; a file of another owner keeps its owner where the
    // system lets us (root, or the same owner), and becomes ours otherwise.
    if (retried([&] { return m_ops.fchmod(fd, old.st_mode & 07777); }) != 0)
        return fail(errno);
    if (retried([&] { return m_ops.fchown(fd, old.st_uid, old.st_gid); }) != 0 && errno != EPERM)
        return fail(errno);
    // Reserve the room first: on a full disk this fails before anything is written.
    if (size > 0) {
        int r;
        do {
            r = m_ops.fallocate(fd, 0, 0, static_cast<off_t>(size));
        } while (r != 0 && errno == EINTR);
        if (r != 0 && errno != EOPNOTSUPP && errno != ENOSYS)
            return fail(errno);
    }
    size_t at = 0;
    for (const Piece& p : image) {
        if (const int err = writeAll(m_ops, fd, p.data, p.size, at))
            return fail(err);
        at += p.size;
    }
    if (const int err = syncFile(m_ops, fd))
        return fail(err);
    if (!keepOldAs.empty()) {
        step = Step::KeepOld;
        if (retried([&] { return m_ops.link(place.c_str(), keepOldAs.c_str()); }) != 0)
            return fail(errno);
        kept = true;
    }
    if (beforeRename)
        beforeRename(fd);
    step = Step::Rename;
    if (retried([&] { return m_ops.rename(pending.c_str(), place.c_str()); }) != 0)
        return fail(errno);

    // The new file is in place: hold it, let the old one go.
    letGo(m_fd);
    m_fd = fd;
    // The rename is durable once the directory is synced. The save is done whatever this gives:
    // the name leads to the new file, whole and synced, and after a power cut to the old one or to
    // the new one, never to a mixture.
    syncDirectoryOf(m_ops, place);
    return {};
}
