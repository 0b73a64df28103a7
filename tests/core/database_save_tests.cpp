// Saving when the system fails: a full disk, an I/O error or a short write at any point of a save
// must leave either the new database or exactly the old bytes, and say which.
#include "support/store_support.h"

#include "support/qtest_std.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace storetest;

namespace {

enum class Fault {
    None,
    Errno,     // the call fails with the given errno
    StickyEio, // the call and every call after it fail with EIO
    Short,     // a write takes only half of what it is given
    Zero,      // a write takes nothing and reports 0
    Eintr,     // the call is interrupted before it does anything
    NoReserve, // the file system cannot reserve room ahead (every fallocate, EOPNOTSUPP)
};

// The real system calls, counted, with one chosen call made to fail.
class FaultyOps : public FileOps {
public:
    Fault fault = Fault::None;
    int error = 0;
    int failAt = 0; // 1-based index among the calls counted since Arm
    int calls = 0;
    int opens = 0, writes = 0;
    std::atomic<int> closes = 0; // the file a save replaced is closed on a second thread
    bool armed = false;

    void Arm(Fault f, int n, int e = 0) {
        fault = f;
        failAt = n;
        error = e;
        calls = 0;
        armed = true;
    }
    void Disarm() { armed = false; }

    int open(const char* path, int flags, mode_t mode) override {
        if (Hit())
            return Fail();
        const int fd = FileOps::open(path, flags, mode);
        if (fd >= 0)
            ++opens;
        return fd;
    }
    int close(int fd) override {
        ++closes;
        return FileOps::close(fd);
    }
    int flock(int fd, int op) override { return Hit() ? Fail() : FileOps::flock(fd, op); }
    int fstat(int fd, struct stat* st) override {
        return Hit(false) ? Fail() : FileOps::fstat(fd, st);
    }
    ssize_t pread(int fd, void* buf, size_t count, off_t offset) override {
        return Hit() ? Fail() : FileOps::pread(fd, buf, count, offset);
    }
    ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset) override {
        ++writes;
        if (Hit(true, true)) {
            if (fault == Fault::Short)
                return FileOps::pwrite(fd, buf, count > 1 ? count / 2 : count, offset);
            if (fault == Fault::Zero)
                return 0;
            return Fail();
        }
        return FileOps::pwrite(fd, buf, count, offset);
    }
    int ftruncate(int fd, off_t length) override {
        return Hit() ? Fail() : FileOps::ftruncate(fd, length);
    }
    int fallocate(int fd, int mode, off_t offset, off_t length) override {
        if (armed && fault == Fault::NoReserve) {
            errno = EOPNOTSUPP;
            return -1;
        }
        return Hit() ? Fail() : FileOps::fallocate(fd, mode, offset, length);
    }
    int fsync(int fd) override { return Hit() ? Fail() : FileOps::fsync(fd); }
    int fchmod(int fd, mode_t mode) override { return Hit() ? Fail() : FileOps::fchmod(fd, mode); }
    int fchown(int fd, uid_t owner, gid_t group) override {
        return Hit() ? Fail() : FileOps::fchown(fd, owner, group);
    }
    int link(const char* from, const char* to) override {
        return Hit() ? Fail() : FileOps::link(from, to);
    }
    int rename(const char* from, const char* to) override {
        return Hit() ? Fail() : FileOps::rename(from, to);
    }
    int unlink(const char* path) override { return Hit() ? Fail() : FileOps::unlink(path); }

private:
    int m_failing = 0; // what the failing call reports

    // Counts the call and tells whether it is the one to fail. Only writes can be short; a
    // status call is never interrupted.
    bool Hit(bool interruptible = true, bool isWrite = false) {
        if (!armed)
            return false;
        ++calls;
        if (fault == Fault::StickyEio && failAt > 0 && calls >= failAt) {
            m_failing = EIO;
            return true;
        }
        if (calls != failAt)
            return false;
        switch (fault) {
        case Fault::Errno:
            m_failing = error;
            return true;
        case Fault::Eintr:
            m_failing = EINTR;
            return interruptible;
        case Fault::Short:
        case Fault::Zero:
            return isWrite;
        default:
            return false;
        }
    }
    int Fail() {
        errno = m_failing;
        return -1;
    }
};

// The real system calls, with the close of one file (by its inode) made to fail after it closed,
// or to wait for a gate first; the files closed, by inode, in the order their closes ended.
class ClosingOps : public FileOps {
public:
    ino_t watched = 0;
    bool failIt = false;
    bool stallIt = false;
    std::atomic<bool> stalling = false;

    int close(int fd) override {
        struct stat st {};
        const ino_t inode = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? st.st_ino : 0;
        const bool watchedOne = inode != 0 && inode == watched;
        if (watchedOne && stallIt) {
            stalling = true;
            std::unique_lock<std::mutex> lock(m_mutex);
            m_gate.wait_for(lock, std::chrono::seconds(10), [this] { return m_open; });
        }
        const int r = FileOps::close(fd);
        if (inode != 0) {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_closed.push_back(inode);
        }
        if (watchedOne && failIt) {
            errno = EIO;
            return -1;
        }
        return r;
    }
    void Open() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_gate.notify_all();
    }
    std::vector<ino_t> Closed() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_closed;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_gate;
    bool m_open = false;
    std::vector<ino_t> m_closed;
};

// The descriptors this process holds open.
long OpenDescriptors() {
    return static_cast<long>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                           std::filesystem::directory_iterator()));
}

ino_t InodeOf(const std::string& name) {
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 ? st.st_ino : 0;
}

const Levels kOld = {{Q("staro pitanje", "odgovor", "a", "b", "c", "d", "e", "f", "kat")},
                     {Q("drugi nivo", "o", "1", "2", "3")},
                     {},
                     {Q("cetvrti", "o", "1", "2", "3")}};

Levels Bigger() {
    Levels l = kOld;
    for (int i = 0; i < 40; ++i)
        l[2].push_back(Q("novo " + std::to_string(i), std::string(200, 'o'), "1", "2", "3"));
    return l;
}

// Another holder (a second copy of the program) is refused the file at the name.
bool HeldByAnother(const std::string& name) {
    const int fd = ::open(name.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool refused = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return refused;
}

// The names in a directory, sorted.
std::vector<std::string> DirectoryEntries(const TempDir& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

Levels Smaller() {
    return {{}, {Q("samo jedno", "o", "1", "2", "3")}, {}, {}};
}

struct Sweep {
    const char* what;
    Fault fault;
    int error;
    // The start of the message when the save fails.
    const char* why;
};

} // namespace

class DatabaseSaveTests : public QObject {
    Q_OBJECT

private slots:
    // For every call of a save, make that call fail, and check that the result is all or nothing
    // and that the user is told the truth about it.
    void everyCallOfASaveCanFailWithoutLosingTheOldFile_data() {
        QTest::addColumn<bool>("grows");
        QTest::newRow("Grows") << true;
        QTest::newRow("Shrinks") << false;
    }
    void everyCallOfASaveCanFailWithoutLosingTheOldFile() {
        QFETCH(bool, grows);
        const Levels target = grows ? Bigger() : Smaller();
        TempDir dir;
        const std::string name = dir.File("pitanja_user.dat");
        const std::string oldBytes = Encode(kOld);
        const std::string newBytes = Encode(target);

        // How many calls a save makes.
        int total = 0;
        {
            WriteBytes(name, oldBytes);
            FaultyOps ops;
            Database db;
            DatabaseFile dbFile(db, ops);
            Open(dbFile, name);
            QCOMPARE_EQ(Contents(db), kOld);
            for (int l = 1; l <= 4; ++l)
                db.list(l).clearAll();
            Fill(db, target);
            ops.Arm(Fault::None, 0);
            QVERIFY(Save(dbFile));
            total = ops.calls;
            QCOMPARE_EQ(ReadBytes(name), newBytes);
        }
        QCOMPARE_GT(total, 4);

        const Sweep sweeps[] = {
            {"disk full", Fault::Errno, ENOSPC,
             "Baza nije sacuvana: na disku nema dovoljno mesta."},
            {"quota", Fault::Errno, EDQUOT, "Baza nije sacuvana: na disku nema dovoljno mesta."},
            {"I/O error", Fault::Errno, EIO,
             "Baza nije sacuvana: doslo je do greske pri pisanju na disk."},
            {"I/O error from then on", Fault::StickyEio, EIO,
             "Baza nije sacuvana: doslo je do greske pri pisanju na disk."},
            {"write that takes nothing", Fault::Zero, 0,
             "Baza nije sacuvana: doslo je do greske pri pisanju na disk."},
            {"short write", Fault::Short, 0, nullptr},
            {"interrupted call", Fault::Eintr, 0, nullptr},
            {"no preallocation on this file system", Fault::NoReserve, 0, nullptr},
        };
        for (const Sweep& s : sweeps) {
            int failed = 0;
            for (int n = 1; n <= total; ++n) {
                const TestTrace trace1(std::string(s.what) + ", call " + std::to_string(n) +
                                       " of " + std::to_string(total));
                WriteBytes(name, oldBytes);
                Told boxes;
                FaultyOps ops;
                Database db;
                DatabaseFile dbFile(db, ops);
                Open(dbFile, name);
                for (int l = 1; l <= 4; ++l)
                    db.list(l).clearAll();
                Fill(db, target);
                db.markAsModified();
                const int fd = dbFile.held()->descriptor();

                ops.Arm(s.fault, n, s.error);
                const bool saved = Save(dbFile);
                ops.Disarm();

                // The name leads to the file held, and nobody else can take it.
                QVERIFY(dbFile.held());
                QVERIFY(dbFile.held()->nameState() == HeldFile::NameState::Held);
                QVERIFY(HeldByAnother(name));

                const std::string now = ReadBytes(name);
                if (saved) {
                    QVERIFY(!(db.isModified()));
                    QCOMPARE_EQ(now, newBytes);
                    QVERIFY(boxes.asked.empty());
                    QCOMPARE_EQ(DirectoryEntries(dir),
                                std::vector<std::string>{"pitanja_user.dat"});
                    continue;
                }
                // A failed save keeps the file it held: the same descriptor.
                QCOMPARE_EQ(dbFile.held()->descriptor(), fd);
                ++failed;
                QVERIFY(db.isModified());
                QCOMPARE_EQ(boxes.asked.size(), 1u);
                QCOMPARE_EQ(boxes.asked[0].caption, "Greska");
                QCOMPARE_EQ(boxes.asked[0].kind, Notice::Kind::Error);
                {
                    const TestTrace trace2(testsupport::TraceText() << boxes.asked[0].text);
                    QCOMPARE_NE(s.why, nullptr);
                }
                {
                    const TestTrace trace3(testsupport::TraceText() << boxes.asked[0].text);
                    QCOMPARE_EQ(boxes.asked[0].text.rfind(s.why, 0), 0u);
                }
                const std::string unchanged = " Datoteka " + name + " je ostala nepromenjena.";
                if (s.fault == Fault::StickyEio &&
                    boxes.asked[0].text.find(unchanged) == std::string::npos) {
                    // Writing the old bytes back failed too: the message must not claim otherwise.
                    QCOMPARE_NE(boxes.asked[0].text.find(" je mozda ostecena."), std::string::npos);
                    continue;
                }
                QCOMPARE_EQ(boxes.asked[0].text, s.why + unchanged);
                QCOMPARE_EQ(now, oldBytes);
                if (s.fault != Fault::StickyEio) // then even the clean-up failed
                    QCOMPARE_EQ(DirectoryEntries(dir),
                                std::vector<std::string>{"pitanja_user.dat"});

                // The changes are still there to be saved once the fault is gone.
                QVERIFY(Save(dbFile));
                QVERIFY(!(db.isModified()));
                QCOMPARE_EQ(ReadBytes(name), newBytes);
            }
            const TestTrace trace4(s.what);
            if (s.fault == Fault::Errno)
                // Every call of a save matters but four: removing a leftover of an earlier save
                // (there is none), opening and syncing the directory after the rename, when
                // the new file is in place and synced already, and the look at the new file that
                // the next save compares with.
                QCOMPARE_EQ(failed, total - 4);
            else if (s.why)
                QCOMPARE_GT(failed, 0);
            else
                QCOMPARE_EQ(failed, 0);
        }
    }

    // A real failure, from the kernel: a file size limit below the new image. The child process
    // sets the limit, so that the test runner keeps its own.
    void fileSizeLimitLeavesTheOldBytes() {
        TempDir dir;
        const std::string name = dir.File("pitanja_user.dat");
        const std::string oldBytes = Encode(kOld);
        WriteBytes(name, oldBytes);
        QCOMPARE_GT(Encode(Bigger()).size(), oldBytes.size() + 100);

        int pipeFds[2];
        QCOMPARE_EQ(pipe(pipeFds), 0);
        const pid_t child = fork();
        QCOMPARE_NE(child, -1);
        if (child == 0) {
            close(pipeFds[0]);
            signal(SIGXFSZ, SIG_IGN);
            const rlim_t limit = oldBytes.size() + 100;
            const rlimit rl{limit, limit};
            if (setrlimit(RLIMIT_FSIZE, &rl) != 0)
                _exit(10);
            int code = 0;
            {
                Told boxes;
                Database db;
                DatabaseFile dbFile(db);
                Open(dbFile, name);
                Fill(db, {{}, {}, Bigger()[2], {}});
                db.markAsModified();
                const bool saved = Save(dbFile);
                if (saved || !db.isModified() || boxes.asked.size() != 1)
                    code = 1;
                else if (write(pipeFds[1], boxes.asked[0].text.data(), boxes.asked[0].text.size()) <
                         0)
                    code = 2;
            }
            _exit(code);
        }
        close(pipeFds[1]);
        std::string message;
        char buf[512];
        for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;)
            message.append(buf, static_cast<size_t>(n));
        close(pipeFds[0]);
        int status = 0;
        QCOMPARE_EQ(waitpid(child, &status, 0), child);
        {
            const TestTrace trace5(testsupport::TraceText()
                                   << "the child was killed by signal " << WTERMSIG(status));
            QVERIFY(WIFEXITED(status));
        }
        if (WEXITSTATUS(status) == 10)
            QSKIP("cannot set a file size limit here");
        QCOMPARE_EQ(WEXITSTATUS(status), 0);
        QCOMPARE_EQ(message, "Baza nije sacuvana: datoteka bi bila prevelika. Datoteka " + name +
                                 " je ostala nepromenjena.");
        QCOMPARE_EQ(ReadBytes(name), oldBytes);
    }

    // A save that cannot make its new file says what stands in the way and what to do: a folder
    // under the new file's name, or a folder that cannot be written (refused by the system, or on
    // a disk mounted read-only). Nothing is written and the changes stay to be saved.
    void saveFailureNamesWhatStandsInTheWay_data() {
        QTest::addColumn<QString>("obstacle");
        QTest::newRow("folder under the new file's name") << "folder";
        QTest::newRow("folder that cannot be written") << "EACCES";
        QTest::newRow("folder on a read-only disk") << "EROFS";
        QTest::newRow("rename refused") << "rename";
    }
    void saveFailureNamesWhatStandsInTheWay() {
        QFETCH(QString, obstacle);
        struct Refusing : FileOps {
            int openError = 0;
            int renameError = 0;
            int open(const char* path, int flags, mode_t mode) override {
                if (openError && (flags & O_CREAT)) {
                    errno = openError;
                    return -1;
                }
                return FileOps::open(path, flags, mode);
            }
            int rename(const char* from, const char* to) override {
                if (renameError) {
                    errno = renameError;
                    return -1;
                }
                return FileOps::rename(from, to);
            }
        } ops;
        TempDir dir;
        const std::string name = dir.File("pitanja_user.dat");
        const std::string oldBytes = Encode(kOld);
        WriteBytes(name, oldBytes);
        Told boxes;
        Database db;
        DatabaseFile dbFile(db, ops);
        Open(dbFile, name);
        db.list(1).clearAll();
        db.markAsModified();
        const std::string folder = dir.Path().string();
        std::string expected;
        if (obstacle == "folder") {
            std::filesystem::create_directory(name + ".novo");
            std::ofstream(name + ".novo/nesto") << "x"; // not empty: it cannot be removed
            expected = "Baza nije sacuvana: na mestu datoteke " + name +
                       ".novo, u koju se baza prvo upisuje, nalazi se folder. Uklonite ga ili mu "
                       "promenite ime, pa sacuvajte ponovo.";
        } else {
            if (obstacle == "rename")
                ops.renameError = EACCES;
            else
                ops.openError = obstacle == "EROFS" ? EROFS : EACCES;
            expected = "Baza nije sacuvana: u folder " + folder + " ne moze da se upisuje (" +
                       (obstacle == "EROFS" ? "disk je samo za citanje"
                                            : "nemate dozvolu za pisanje u njega") +
                       "). Omogucite pisanje u taj folder ili premestite program u folder u koji "
                       "moze da se upisuje, pa sacuvajte ponovo.";
        }
        QVERIFY(!Save(dbFile));
        QVERIFY(db.isModified());
        QCOMPARE_EQ(boxes.asked.size(), 1u);
        QCOMPARE_EQ(boxes.asked[0].kind, Notice::Kind::Error);
        QCOMPARE_EQ(boxes.asked[0].text,
                    expected + " Datoteka " + name + " je ostala nepromenjena.");
        QCOMPARE_EQ(ReadBytes(name), oldBytes);
    }

    // The name the database was opened under no longer leads to the file held (deleted, or a
    // copy put in its place): the save asks first, in words that say which; No writes nothing,
    // Yes writes the database under the name.
    void saveAsksWhenTheNameNoLongerLeadsToTheFile_data() {
        QTest::addColumn<bool>("replaced");
        QTest::addColumn<bool>("agree");
        QTest::newRow("deleted, No") << false << false;
        QTest::newRow("deleted, Yes") << false << true;
        QTest::newRow("replaced, No") << true << false;
        QTest::newRow("replaced, Yes") << true << true;
    }
    void saveAsksWhenTheNameNoLongerLeadsToTheFile() {
        QFETCH(bool, replaced);
        QFETCH(bool, agree);
        TempDir dir;
        const std::string name = dir.File("pitanja_user.dat");
        WriteBytes(name, Encode(kOld));
        // Every level read at open: what is asked, and written, here is not about when levels are
        // read.
        Database db;
        DatabaseFile dbFile(db);
        QVERIFY(dbFile.open(name, DatabaseFile::Reading::AtOnce).holdsFile());
        db.list(1).clearAll();
        db.markAsModified();
        std::filesystem::remove(name);
        const std::string other = "neka druga datoteka";
        if (replaced)
            WriteBytes(name, other);
        Told boxes;
        boxes.Answer(agree ? Told::Yes : Told::No);
        QCOMPARE_EQ(Save(dbFile), agree);
        QVERIFY(!boxes.asked.empty());
        QCOMPARE_EQ(boxes.asked[0].kind, Notice::Kind::Question);
        QCOMPARE_EQ(boxes.asked[0].caption, std::string("Potvrda"));
        QCOMPARE_EQ(boxes.asked[0].text,
                    "Datoteka " + name +
                        (replaced ? " vise nije ona koja je otvorena: zamenjena je drugom. Da li "
                                    "zelite da je zamenite bazom pitanja?"
                                  : " vise ne postoji: obrisana je ili premestena. Da li zelite da "
                                    "bazu pitanja sacuvate pod tim imenom?"));
        QCOMPARE_EQ(boxes.asked.size(), size_t{1});
        QCOMPARE_EQ(db.isModified(), !agree);
        if (agree)
            QCOMPARE_EQ(ReadBytes(name), Encode({{}, kOld[1], kOld[2], kOld[3]}));
        else if (replaced)
            QCOMPARE_EQ(ReadBytes(name), other);
        else
            QVERIFY(!std::filesystem::exists(name));
    }

    // The descriptor is closed exactly once, whichever way the database lets the file go.
    void theFileIsClosedOnceAndNeverWrittenOnRelease() {
        TempDir dir;
        const std::string name = dir.File("pitanja_user.dat");
        WriteBytes(name, Encode(kOld));
        FaultyOps ops;
        {
            Database db;
            DatabaseFile dbFile(db, ops);
            Open(dbFile, name);
            db.list(1).clearAll();
            db.markAsModified();
            dbFile.close();
            QCOMPARE_EQ(ops.closes, 1);
        }
        QCOMPARE_EQ(ops.closes, 1); // destroying after Close closes nothing more
        {
            Database db;
            DatabaseFile dbFile(db, ops);
            Open(dbFile, name);
            db.markAsModified();
        }
        QCOMPARE_EQ(ops.opens, 2);
        QCOMPARE_EQ(ops.closes, 2);
        QCOMPARE_EQ(ops.writes, 0);
        QCOMPARE_EQ(ReadBytes(name), Encode(kOld));
    }

    // With the system's file operations the replaced file is closed beside the program: saves in
    // a row each let one file go, and once the database is released no descriptor of any of them
    // is left open, nor is the held file's.
    void replacedFilesAreClosedBesideTheProgram() {
        TempDir dir;
        const std::string name = dir.File("pitanja_user.dat");
        WriteBytes(name, Encode(kOld));
        const auto before = OpenDescriptors();
        {
            Database db;
            DatabaseFile dbFile(db);
            Open(dbFile, name);
            for (int i = 0; i < 3; ++i) {
                db.list(1).clearAll();
                db.markAsModified();
                QVERIFY(Save(dbFile));
            }
            QCOMPARE_EQ(ReadBytes(name), Encode({{}, kOld[1], kOld[2], kOld[3]}));
        }
        QCOMPARE_EQ(OpenDescriptors(), before);
    }

    // The close of the file a save replaced goes through the file operations like every other
    // call. One that fails loses nothing: the save is done, the next one too, and no descriptor is
    // left open.
    void aFailingCloseOfTheReplacedFileLosesNothing() {
        TempDir dir;
        const std::string name = dir.File("pitanja_user.dat");
        WriteBytes(name, Encode(kOld));
        const auto before = OpenDescriptors();
        ClosingOps ops;
        {
            Database db;
            DatabaseFile dbFile(db, ops);
            Open(dbFile, name);
            for (int i = 0; i < 2; ++i) {
                ops.watched = InodeOf(name);
                ops.failIt = true;
                Fill(db, {{Q("novo " + std::to_string(i), "o", "1", "2", "3")}, {}, {}, {}});
                QVERIFY(Save(dbFile));
            }
            QCOMPARE_EQ(ReadBytes(name), Encode({{kOld[0][0], Q("novo 0", "o", "1", "2", "3"),
                                                  Q("novo 1", "o", "1", "2", "3")},
                                                 kOld[1],
                                                 kOld[2],
                                                 kOld[3]}));
        }
        QCOMPARE_EQ(OpenDescriptors(), before);
    }

    // A slow close of the replaced file holds up neither the save nor the work after it: the new
    // file is in place while the close still runs. The release of the file waits for it, so that
    // the old file is closed before the held one.
    void aSlowCloseOfTheReplacedFileIsWaitedForOnlyAtTheRelease() {
        TempDir dir;
        const std::string name = dir.File("pitanja_user.dat");
        WriteBytes(name, Encode(kOld));
        ClosingOps ops;
        const ino_t old = InodeOf(name);
        ops.watched = old;
        ops.stallIt = true;
        std::thread opener;
        {
            Database db;
            DatabaseFile dbFile(db, ops);
            Open(dbFile, name);
            db.list(4).clearAll();
            db.markAsModified();
            QVERIFY(Save(dbFile));
            QCOMPARE_EQ(ReadBytes(name), Encode({kOld[0], kOld[1], kOld[2], {}}));
            QTRY_VERIFY(ops.stalling.load());
            const std::vector<ino_t> closed = ops.Closed();
            QVERIFY(std::find(closed.begin(), closed.end(), old) == closed.end());
            // The gate opens a moment after the release has begun, which must wait for it.
            opener = std::thread([&ops] {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                ops.Open();
            });
        }
        opener.join();
        const std::vector<ino_t> closed = ops.Closed();
        const auto oldAt = std::find(closed.begin(), closed.end(), old);
        const ino_t held = InodeOf(name);
        const auto heldAt = std::find(closed.begin(), closed.end(), held);
        QVERIFY(oldAt != closed.end());
        QVERIFY(heldAt != closed.end());
        QVERIFY(oldAt < heldAt);
    }
};

QTEST_GUILESS_MAIN(DatabaseSaveTests)
#include "database_save_tests.moc"
