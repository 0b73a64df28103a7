#include "reader_check.h"

#include "platform/errors.h"
#include "platform/messagebox.h"
#include "store/userbaza.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fuzzcheck {
namespace {

using Question = std::array<std::string, TPitanje::FieldCount>;
using Levels = std::array<std::vector<Question>, LevelCount>;

constexpr size_t FirstBlock = UserBazaHeaderSize + 4 * LevelCount;

// Every box the store shows is recorded and answered as if the user had closed it: No to the
// question before a foreign file is replaced, so only real databases are ever rewritten.
class BoxRecorder {
public:
    BoxRecorder() {
        previous_ = platform::SetMessageBoxHandler(
            [this](const std::string&, const std::string& caption, unsigned flags) {
                boxes.push_back({caption, flags});
                return (flags & 0x0F) == platform::MB_YESNO ? platform::IDNO : platform::IDOK;
            });
    }
    ~BoxRecorder() { platform::SetMessageBoxHandler(std::move(previous_)); }
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;

    std::vector<std::pair<std::string, unsigned>> boxes;

private:
    platform::MessageBoxHandler previous_;
};

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) {
            ::close(fd);
            throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
}

std::string ReadFile(const std::string& path) {
    std::string out;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return out;
}

Levels Snapshot(const TUserBaza& db) {
    Levels levels;
    for (int level = 1; level <= LevelCount; ++level) {
        const TKvizomatList& list = db.Lists[level];
        for (int i = 0; i < list.Count(); ++i) {
            Question q;
            for (int f = 0; f < TPitanje::FieldCount; ++f)
                q[static_cast<size_t>(f)] = list.Items(i)->Field(f);
            levels[static_cast<size_t>(level - 1)].push_back(std::move(q));
        }
    }
    return levels;
}

bool Empty(const Levels& levels) {
    for (const auto& l : levels)
        if (!l.empty())
            return false;
    return true;
}

void PutLe16(std::string& out, size_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

// The file the format describes for these questions, positions included, written here without the
// store's help so that a writer fault cannot hide behind a reader that shares it.
std::string Encode(const Levels& levels) {
    std::string out(UserBazaHeader, UserBazaHeaderSize);
    out.append(4 * LevelCount, '\0');
    for (size_t l = 0; l < levels.size(); ++l) {
        const auto position = static_cast<uint32_t>(out.size());
        for (size_t b = 0; b < 4; ++b)
            out[UserBazaHeaderSize + 4 * l + b] = static_cast<char>((position >> (8 * b)) & 0xFF);
        PutLe16(out, levels[l].size());
        for (const Question& q : levels[l])
            for (const std::string& t : q) {
                out.push_back(static_cast<char>(t.size()));
                out += t;
            }
    }
    return out;
}

// What a reader may take from the bytes: per level, the questions that are there whole, and the
// first level that the file cuts off inside (LevelCount when none is).
struct Expected {
    Levels whole;
    size_t cutLevel = LevelCount;
};

Expected Parse(const uint8_t* data, size_t size) {
    Expected e;
    size_t pos = FirstBlock;
    if (size <= pos)
        return e; // ends inside or right after the position table: every level is empty
    for (size_t l = 0; l < LevelCount; ++l) {
        if (pos == size)
            return e; // a level that was never written is empty
        if (size - pos < 2) {
            e.cutLevel = l;
            return e;
        }
        const size_t count = data[pos] | (static_cast<size_t>(data[pos + 1]) << 8);
        pos += 2;
        for (size_t n = 0; n < count; ++n) {
            Question q;
            for (std::string& t : q) {
                if (pos >= size || size - pos - 1 < data[pos]) {
                    e.cutLevel = l;
                    return e;
                }
                t.assign(reinterpret_cast<const char*>(data + pos + 1), data[pos]);
                pos += 1 + data[pos];
            }
            e.whole[l].push_back(std::move(q));
        }
    }
    return e;
}

std::string Describe(const Levels& levels) {
    std::string s;
    for (const auto& l : levels)
        s += std::to_string(l.size()) + " ";
    return "[ " + s + "]";
}

std::string Check(const std::string& path, const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    WriteFile(path, data, size);
    BoxRecorder rec;

    TUserBaza db;
    try {
        db.Open(path);
    } catch (const platform::EFileError& e) {
        return std::string("Open threw: ") + e.what();
    }
    if (!db.Opened || db.Modified || !db.Stream)
        return "after Open the database is not open, unmodified and holding its file";
    const Levels loaded = Snapshot(db);

    // An empty file becomes the empty database.
    if (size == 0) {
        if (!Empty(loaded) || !rec.boxes.empty())
            return "an empty file loaded questions or showed a box";
        if (ReadFile(path) != Encode(Levels{}))
            return "an empty file was not turned into the empty database";
        return {};
    }

    const bool foreign =
        size < UserBazaHeaderSize || std::memcmp(data, UserBazaHeader, UserBazaHeaderSize) != 0;
    if (foreign != db.ForeignFile())
        return foreign ? "a foreign file was taken for a database"
                       : "a database was taken for a foreign file";
    if (foreign) {
        if (!Empty(loaded))
            return "a foreign file loaded questions";
        if (rec.boxes.size() != 1)
            return "a foreign file showed " + std::to_string(rec.boxes.size()) + " boxes, not 1";
        if (ReadFile(path) != input)
            return "Open changed a foreign file";
        // The user answers No to replacing it: nothing is written.
        if (db.Save())
            return "Save replaced a foreign file although the user said No";
        if (ReadFile(path) != input)
            return "a refused Save changed a foreign file";
        return {};
    }

    // What was loaded must be what the bytes hold: whole levels exactly; in a level cut short,
    // at most its whole questions and one more (what was read of the cut one); nothing after it.
    const Expected want = Parse(data, size);
    for (size_t l = 0; l < LevelCount; ++l) {
        const auto& got = loaded[l];
        const auto& whole = want.whole[l];
        if (l < want.cutLevel || want.cutLevel == LevelCount) {
            if (got != whole)
                return "level " + std::to_string(l + 1) + " loaded " + Describe(loaded) +
                       " where the file holds " + Describe(want.whole);
        } else if (l == want.cutLevel) {
            if (got.size() < whole.size() || got.size() > whole.size() + 1 ||
                !std::equal(whole.begin(), whole.end(), got.begin()))
                return "the cut level " + std::to_string(l + 1) + " loaded " + Describe(loaded) +
                       " where the file holds " + Describe(want.whole) + " whole";
        } else if (!got.empty()) {
            return "level " + std::to_string(l + 1) + " after the cut level loaded questions";
        }
    }
    const size_t warnings = want.cutLevel == LevelCount ? 0 : 1;
    if (rec.boxes.size() != warnings)
        return "Open showed " + std::to_string(rec.boxes.size()) + " boxes, expected " +
               std::to_string(warnings);

    rec.boxes.clear();
    if (!db.Save())
        return "Save of a loaded database failed";
    if (!rec.boxes.empty() || db.Modified)
        return "Save showed a box or left Modified set";
    if (ReadFile(path) != Encode(loaded))
        return "the saved file is not the encoding of the loaded questions";

    db.Close();
    if (db.Opened || db.Stream || !Empty(Snapshot(db)))
        return "Close left the database open, holding a file or with questions";
    try {
        db.Open(path);
    } catch (const platform::EFileError& e) {
        return std::string("reopening threw: ") + e.what();
    }
    if (!rec.boxes.empty() || db.ForeignFile())
        return "the saved file did not reopen cleanly";
    if (Snapshot(db) != loaded)
        return "Save then Open gave back " + Describe(Snapshot(db)) + " instead of " +
               Describe(loaded);
    return {};
}

} // namespace

Scratch::Scratch() {
    // A memory-backed directory where there is one: the store syncs every save.
    std::filesystem::path base = "/dev/shm";
    std::error_code ec;
    if (!std::filesystem::is_directory(base, ec) || ::access(base.c_str(), W_OK) != 0)
        base = std::filesystem::temp_directory_path();
    std::string tmpl = (base / "kvreader-XXXXXX").string();
    if (!::mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed: " + std::string(std::strerror(errno)));
    dir_ = tmpl;
    file_ = dir_ + "/pitanja_user.dat";
}

Scratch::~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

std::string CheckReader(const Scratch& scratch, const uint8_t* data, size_t size) {
    return Check(scratch.DatabaseFile(), data, size);
}

} // namespace fuzzcheck
