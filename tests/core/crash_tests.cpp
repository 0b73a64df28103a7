// A save that dies at any instant: a child process saves a large database and is ended in the
// middle, either exactly at one of the save's system calls (before it or after it, at every call
// in turn) or by SIGKILL after a random delay. Each time the file under the name must be the old
// database or the new one, byte for byte, and the next open must clear what the save left.
#include "support/store_support.h"

#include <csignal>
#include <filesystem>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using namespace storetest;

namespace {

// Dies (as a kill would end it) at the n-th system call of the save, before or after making it.
class DyingOps : public FileOps {
public:
    int dieAt = 0; // 0: never
    bool after = false;
    int calls = 0;

    int open(const char* p, int f, mode_t m) override {
        return Call([&] { return FileOps::open(p, f, m); });
    }
    int flock(int fd, int op) override {
        return Call([&] { return FileOps::flock(fd, op); });
    }
    ssize_t pwrite(int fd, const void* b, size_t n, off_t o) override {
        return Call([&] { return FileOps::pwrite(fd, b, n, o); });
    }
    int fallocate(int fd, int m, off_t o, off_t l) override {
        return Call([&] { return FileOps::fallocate(fd, m, o, l); });
    }
    int fsync(int fd) override {
        return Call([&] { return FileOps::fsync(fd); });
    }
    int fchmod(int fd, mode_t m) override {
        return Call([&] { return FileOps::fchmod(fd, m); });
    }
    int fchown(int fd, uid_t u, gid_t g) override {
        return Call([&] { return FileOps::fchown(fd, u, g); });
    }
    int link(const char* a, const char* b) override {
        return Call([&] { return FileOps::link(a, b); });
    }
    int rename(const char* a, const char* b) override {
        return Call([&] { return FileOps::rename(a, b); });
    }
    int unlink(const char* p) override {
        return Call([&] { return FileOps::unlink(p); });
    }
    // The file of inode dieClosing (the one a save replaces) is closed on a second thread: death
    // there, before or after the close, ends the process while the rest of the save goes on.
    ino_t dieClosing = 0;
    int close(int fd) override {
        struct stat st {};
        const bool dying = dieClosing != 0 && ::fstat(fd, &st) == 0 && st.st_ino == dieClosing;
        if (dying && !after)
            _exit(0);
        const int r = FileOps::close(fd);
        if (dying)
            _exit(0);
        return r;
    }

private:
    template <class F> auto Call(F&& f) -> decltype(f()) {
        ++calls;
        if (calls == dieAt && !after)
            _exit(0);
        auto r = f();
        if (calls == dieAt)
            _exit(0);
        return r;
    }
};

// Two databases of about a megabyte, so that a save takes a while.
Levels Large(char mark) {
    Levels levels(4);
    for (int l = 0; l < 4; ++l)
        for (int i = 0; i < 1500; ++i)
            levels[static_cast<size_t>(l)].push_back(
                Q(std::string(1, mark) + " pitanje " + std::to_string(i) + std::string(60, 'p'),
                  std::string(40, 'o'), std::string(30, 'a'), std::string(30, 'b'),
                  std::string(30, 'c'), "d", "e", "f", "Sport"));
    return levels;
}

// Opens the file as the next start does; tells what it found and that it cleared the leftovers.
std::string Judge(const std::string& name, const std::string& oldBytes, const std::string& newBytes,
                  const TempDir& dir) {
    const std::string now = ReadBytes(name);
    std::string verdict = now == oldBytes ? "old" : now == newBytes ? "new" : "torn";
    Database db;
    DatabaseFile dbFile(db);
    if (!dbFile.open(name).holdsFile())
        return "not opened";
    for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
        if (e.path().filename() != "pitanja_user.dat")
            return "left " + e.path().filename().string();
    return verdict;
}

// Runs f in a child and waits for it; true when it ended by itself or by SIGKILL.
template <class F> pid_t Spawn(F&& f) {
    const pid_t child = fork();
    if (child == 0) {
        f();
        _exit(0);
    }
    return child;
}

} // namespace

class CrashTests : public QObject {
    Q_OBJECT

private slots:
    void deathAtEveryCallOfASaveLeavesOldOrNew_data() {
        QTest::addColumn<bool>("after");
        QTest::newRow("before the call") << false;
        QTest::newRow("after the call") << true;
    }
    void deathAtEveryCallOfASaveLeavesOldOrNew() {
        QFETCH(bool, after);
        TempDir dir;
        const std::string name = dir.File("pitanja_user.dat");
        const std::string oldBytes = Encode(Large('A'));
        const std::string newBytes = Encode(Large('B'));

        // How many calls a save makes.
        int total = 0;
        {
            WriteBytes(name, oldBytes);
            DyingOps ops;
            Database db;
            DatabaseFile dbFile(db, ops);
            QVERIFY(dbFile.open(name).holdsFile());
            ops.calls = 0;
            for (int l = 1; l <= 4; ++l)
                db.list(l).freeItems();
            Fill(db, Large('B'));
            QVERIFY(dbFile.save().saved());
            total = ops.calls;
        }
        QCOMPARE_GT(total, 5);

        int seenOld = 0, seenNew = 0;
        for (int n = 1; n <= total; ++n) {
            const TestTrace trace("death at call " + std::to_string(n) + " of " +
                                  std::to_string(total));
            WriteBytes(name, oldBytes);
            const pid_t child = Spawn([&] {
                DyingOps ops;
                Database db;
                DatabaseFile dbFile(db, ops);
                if (!dbFile.open(name).holdsFile())
                    _exit(3);
                for (int l = 1; l <= 4; ++l)
                    db.list(l).freeItems();
                Fill(db, Large('B'));
                ops.calls = 0;
                ops.dieAt = n;
                ops.after = after;
                dbFile.save();
                _exit(2); // the save made fewer calls than counted
            });
            int status = 0;
            QCOMPARE_EQ(waitpid(child, &status, 0), child);
            QVERIFY(WIFEXITED(status));
            QCOMPARE_EQ(WEXITSTATUS(status), 0);
            const std::string verdict = Judge(name, oldBytes, newBytes, dir);
            QVERIFY2(verdict == "old" || verdict == "new", verdict.c_str());
            (verdict == "old" ? seenOld : seenNew)++;
        }
        // Death before the rename leaves the old file, after it the new one.
        QCOMPARE_GT(seenOld, 0);
        QCOMPARE_GT(seenNew, 0);
    }

    // A kill while the file a save replaced is being closed, beside the program: the new file is
    // in place, and the next open finds nothing left over.
    void deathWhileTheReplacedFileClosesLeavesTheNew_data() {
        QTest::addColumn<bool>("after");
        QTest::newRow("before the close") << false;
        QTest::newRow("after the close") << true;
    }
    void deathWhileTheReplacedFileClosesLeavesTheNew() {
        QFETCH(bool, after);
        TempDir dir;
        const std::string name = dir.File("pitanja_user.dat");
        const std::string oldBytes = Encode(Large('A'));
        const std::string newBytes = Encode(Large('B'));
        WriteBytes(name, oldBytes);
        struct stat st {};
        QCOMPARE_EQ(::stat(name.c_str(), &st), 0);
        const pid_t child = Spawn([&] {
            DyingOps ops;
            Database db;
            DatabaseFile dbFile(db, ops);
            if (!dbFile.open(name).holdsFile())
                _exit(3);
            for (int l = 1; l <= 4; ++l)
                db.list(l).freeItems();
            Fill(db, Large('B'));
            ops.dieClosing = st.st_ino;
            ops.after = after;
            if (!dbFile.save().saved())
                _exit(4);
            dbFile.close(); // waits for the close of the replaced file, which ends the process
            _exit(2);
        });
        int status = 0;
        QCOMPARE_EQ(waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE_EQ(WEXITSTATUS(status), 0);
        QCOMPARE_EQ(Judge(name, oldBytes, newBytes, dir), std::string("new"));
    }

    void killedAtRandomMomentsOfSavesLeavesOldOrNew() {
        TempDir dir;
        const std::string name = dir.File("pitanja_user.dat");
        const std::string a = Encode(Large('A'));
        const std::string b = Encode(Large('B'));
        std::mt19937 random(12);
        int seenA = 0, seenB = 0;
        constexpr int kKills = 20;
        for (int k = 0; k < kKills; ++k) {
            WriteBytes(name, a);
            int ready[2];
            QCOMPARE_EQ(pipe(ready), 0);
            const pid_t child = Spawn([&] {
                close(ready[0]);
                Database db;
                DatabaseFile dbFile(db);
                if (!dbFile.open(name).holdsFile())
                    _exit(3);
                if (write(ready[1], "r", 1) != 1)
                    _exit(4);
                // Saves A and B in turn until it is killed.
                for (bool toB = true;; toB = !toB) {
                    for (int l = 1; l <= 4; ++l)
                        db.list(l).freeItems();
                    Fill(db, Large(toB ? 'B' : 'A'));
                    dbFile.save();
                }
            });
            close(ready[1]);
            char c;
            QCOMPARE_EQ(read(ready[0], &c, 1), 1);
            close(ready[0]);
            usleep(std::uniform_int_distribution<unsigned>(0, 400000)(random));
            kill(child, SIGKILL);
            int status = 0;
            QCOMPARE_EQ(waitpid(child, &status, 0), child);
            QVERIFY(WIFSIGNALED(status));
            const std::string verdict = Judge(name, a, b, dir);
            QVERIFY2(verdict == "old" || verdict == "new", verdict.c_str());
            (verdict == "old" ? seenA : seenB)++;
        }
        qInfo("%d kills: %d found A, %d found B, 0 torn", kKills, seenA, seenB);
    }
};

QTEST_GUILESS_MAIN(CrashTests)
#include "crash_tests.moc"
