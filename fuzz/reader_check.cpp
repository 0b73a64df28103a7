#include "reader_check.h"

#include "catalogue/catalogue.h"
#include "core/checks.h"
#include "core/databasefile.h"

#include <algorithm>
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

constexpr size_t FirstBlock = FirstBlockOffset;

// Every notice the store gives is recorded, as the boxes the user would see, and every question
// is answered No: the question before a foreign file is replaced, so only real databases are ever
// rewritten.
class BoxRecorder {
public:
    std::vector<Notice> boxes;

    // Opens; false when the file could not be held (the error is in why).
    bool Open(DatabaseFile& dbFile, const std::string& path, std::string& why) {
        const OpenResult result = dbFile.open(path);
        if (!result.holdsFile()) {
            why = catalogue::notice(result).text;
            return false;
        }
        Record(catalogue::notice(result));
        return true;
    }
    bool Save(DatabaseFile& dbFile, unsigned consent = 0) {
        const SaveResult result = dbFile.save(consent);
        Record(catalogue::notice(result));
        return result.saved();
    }

private:
    void Record(const Notice& notice) {
        if (!notice.isEmpty())
            boxes.push_back(notice);
    }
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
    std::string out(DatabaseHeader, DatabaseHeaderSize);
    out.append(4 * LevelCount, '\0');
    for (size_t l = 0; l < levels.size(); ++l) {
        const auto position = static_cast<uint32_t>(out.size());
        for (size_t b = 0; b < 4; ++b)
            out[DatabaseHeaderSize + 4 * l + b] = static_cast<char>((position >> (8 * b)) & 0xFF);
        PutLe16(out, levels[l].size());
        for (const QuestionTexts& q : levels[l])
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
    // The question the cut falls in: its texts that are there whole, then the bytes that are there
    // of the text that is cut (a reader may keep what it read, never more).
    std::vector<std::string> partial;
    std::string cutText;
    // Where reading the blocks one after the other finds each of them, as far as it gets (a block
    // that was never written, at the end of the bytes).
    std::vector<size_t> starts;
    // Where the blocks end, when none is cut.
    size_t end = 0;
};

Expected Parse(const uint8_t* data, size_t size) {
    Expected e;
    size_t pos = FirstBlock;
    if (size < pos)
        return e; // ends inside the position table: every level is empty
    for (size_t l = 0; l < LevelCount; ++l) {
        e.starts.push_back(pos);
        if (pos == size)
            continue; // a level that was never written is empty
        if (size - pos < 2) {
            e.cutLevel = l;
            return e;
        }
        const size_t count = data[pos] | (static_cast<size_t>(data[pos + 1]) << 8);
        pos += 2;
        for (size_t n = 0; n < count; ++n) {
            QuestionTexts q;
            for (size_t f = 0; f < q.size(); ++f) {
                if (pos >= size || size - pos - 1 < data[pos]) {
                    e.cutLevel = l;
                    e.partial.assign(q.begin(), q.begin() + static_cast<long>(f));
                    if (pos < size)
                        e.cutText.assign(reinterpret_cast<const char*>(data + pos + 1),
                                         size - pos - 1);
                    return e;
                }
                q[f].assign(reinterpret_cast<const char*>(data + pos + 1), data[pos]);
                pos += 1 + data[pos];
            }
            e.whole[l].push_back(std::move(q));
        }
    }
    e.end = pos;
    return e;
}

// The file is to be reported damaged: cut inside a level, its position table not where the
// blocks are, or bytes after level IV.
bool Damaged(const uint8_t* data, size_t size, const Expected& e) {
    if (e.cutLevel < LevelCount || e.starts.size() < LevelCount || e.end < size)
        return true;
    for (size_t l = 0; l < LevelCount; ++l) {
        size_t v = 0;
        for (size_t b = 0; b < 4; ++b)
            v |= static_cast<size_t>(data[DatabaseHeaderSize + 4 * l + b]) << (8 * b);
        if (v != e.starts[l])
            return true;
    }
    return false;
}

// The copy a save kept of a damaged file: it must hold the bytes that were read, and it goes, so
// that the next input finds the directory empty. Empty when all is well.
std::string TakeKeptCopy(const std::string& path, const std::string& expected) {
    const std::filesystem::path dir = std::filesystem::path(path).parent_path();
    const std::string prefix = std::filesystem::path(path).filename().string() + ".ostecena-";
    int found = 0;
    std::string fault;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().filename().string().rfind(prefix, 0) != 0)
            continue;
        ++found;
        if (ReadFile(entry.path().string()) != expected)
            fault = "the copy kept of a damaged file is not the file that was read";
        std::filesystem::remove(entry.path());
    }
    if (found != 1)
        return "the save over a damaged file kept " + std::to_string(found) + " copies, not 1";
    return fault;
}

// A reader that keeps the question a file cuts short may keep its whole texts and the bytes read
// of the cut one; every later text must be empty.
bool KeptOnlyWhatWasRead(const QuestionTexts& kept, const Expected& want) {
    const size_t whole = want.partial.size();
    for (size_t f = 0; f < kept.size(); ++f) {
        if (f < whole) {
            if (kept[f] != want.partial[f])
                return false;
        } else if (f == whole) {
            if (want.cutText.compare(0, kept[f].size(), kept[f]) != 0 ||
                kept[f].size() > want.cutText.size())
                return false;
        } else if (!kept[f].empty()) {
            return false;
        }
    }
    return true;
}

std::string Describe(const Levels& levels) {
    std::string s;
    for (const auto& l : levels)
        s += std::to_string(l.size()) + " ";
    return "[ " + s + "]";
}

// The checker reads the same bytes from memory (readBytes: the whole image at once, never the
// table-placed reading of levels from the held descriptor that Open does for a sound file): it
// must find the questions Open loaded and say of the file what the bytes hold, as Parse found it
// (what it calls damage, and only that), and writing the lists Open loaded must give back their
// blocks.
std::string CheckTheChecker(Database& db, const uint8_t* data, size_t size, const Levels& loaded,
                            const Expected& want) {
    const auto image = std::make_shared_for_overwrite<unsigned char[]>(size);
    std::memcpy(image.get(), data, size);
    Database checkedDb;
    DatabaseFile checked(checkedDb);
    checked.readBytes(image, size);
    const std::vector<Finding> findings = fileFindings(checked);
    Levels read;
    for (int level = 1; level <= LevelCount; ++level)
        for (int i = 0; i < checkedDb.count(level); ++i) {
            QuestionTexts q;
            for (int f = 0; f < Question::FieldCount; ++f)
                q[static_cast<size_t>(f)] = checkedDb.list(level).at(i)->field(f).view();
            read[static_cast<size_t>(level - 1)].push_back(std::move(q));
        }
    if (read != loaded)
        return "the checker read " + Describe(read) + " where Open loaded " + Describe(loaded);

    // The bytes end early: inside the table, before a level's count, or inside a level.
    bool endsEarly = want.cutLevel < LevelCount || want.starts.size() < LevelCount;
    for (const size_t start : want.starts)
        endsEarly |= start == size;
    bool tableWrong = false;
    for (size_t l = 0; l < want.starts.size(); ++l) {
        uint32_t v = 0;
        for (size_t b = 0; b < 4; ++b)
            v |= static_cast<uint32_t>(data[DatabaseHeaderSize + 4 * l + b]) << (8 * b);
        tableWrong |= v != want.starts[l];
    }
    int counted[CheckKinds] = {};
    for (const Finding& f : findings)
        ++counted[static_cast<int>(f.check)];
    const bool asExpected =
        !checked.isForeign() &&
        !checked.reading().has(questionfile::Damage::EndsEarly) == !endsEarly &&
        counted[static_cast<int>(Check::EndsEarly)] == (endsEarly ? 1 : 0) &&
        (counted[static_cast<int>(Check::PositionTable)] > 0) == (!endsEarly && tableWrong) &&
        counted[static_cast<int>(Check::BytesAfterEnd)] ==
            (!endsEarly && want.end < size ? 1 : 0) &&
        findings.size() == static_cast<size_t>(counted[static_cast<int>(Check::EndsEarly)] +
                                               counted[static_cast<int>(Check::PositionTable)] +
                                               counted[static_cast<int>(Check::BytesAfterEnd)]);
    if (!asExpected)
        return "the checker's findings about the file (" + std::to_string(findings.size()) +
               ") do not say what its bytes hold";
    // A table that disagrees is told with what the file object found: where the table says each
    // level begins, and where Parse found its block.
    for (const Finding& f : findings)
        if (f.check == Check::PositionTable) {
            const size_t l = static_cast<size_t>(f.level - 1);
            uint32_t v = 0;
            for (size_t b = 0; b < 4; ++b)
                v |= static_cast<uint32_t>(data[DatabaseHeaderSize + 4 * l + b]) << (8 * b);
            if (l >= want.starts.size() ||
                f.file.get().begins != static_cast<long long>(want.starts[l]) ||
                f.file.get().given != static_cast<long long>(static_cast<int32_t>(v)))
                return "the checker told level " + std::to_string(f.level) +
                       "'s table position with other places than the file holds";
        }
    if (!endsEarly && want.end < size &&
        catalogue::describe(findings.back(), checkedDb)
                .find(" " + std::to_string(size - want.end) + " bajt") == std::string::npos)
        return "the checker counted the bytes after level IV wrong";

    std::string blocks;
    for (int level = 1; level <= LevelCount; ++level)
        if (!writeList(db.list(level), blocks))
            return "writeList refused a level Open had read";
    if (blocks != Encode(loaded).substr(FirstBlock))
        return "writeList did not write the blocks of the questions read";
    return {};
}

// Close, open again: the lists must hold exactly the questions expected, with no box shown.
std::string Reopen(DatabaseFile& dbFile, const std::string& path, const Levels& expected,
                   BoxRecorder& rec) {
    Database& db = dbFile.database();
    dbFile.close();
    if (dbFile.isOpen() || dbFile.held() || !Empty(Snapshot(db)))
        return "Close left the database open, holding a file or with questions";
    if (std::string why; !rec.Open(dbFile, path, why))
        return "reopening failed: " + why;
    if (!rec.boxes.empty() || dbFile.isForeign())
        return "the saved file did not reopen cleanly";
    if (Snapshot(db) != expected)
        return "Save then Open gave back " + Describe(Snapshot(db)) + " instead of " +
               Describe(expected);
    return {};
}

// What the editing commands do to the records, applied both to the database and to a plain model
// of it: a category set in place, a question moved to the next level (copied there, then deleted
// where it was), one deleted from the middle of each level, a text edited into another, and one
// added with texts of the longest length.
Levels Edit(Database& db, Levels model) {
    for (int level = 1; level <= LevelCount; ++level) {
        QuestionList& list = db.list(level);
        auto& m = model[static_cast<size_t>(level - 1)];
        if (list.count() == 0)
            continue;
        const std::string category = "kategorija " + std::to_string(level);
        list.at(0)->Kategorija = category;
        m[0][Question::FieldCount - 1] = category;
        if (list.count() >= 2) {
            // A text changed by appending to itself, as an edit box would hand it back.
            Question* const p = list.at(1);
            const std::string longer = (std::string(p->Pitanje) + "?").substr(0, MaxTextBytes);
            p->Pitanje = longer;
            m[1][0] = longer;
        }
    }
    for (int level = 1; level <= LevelCount; ++level) {
        QuestionList& from = db.list(level);
        if (from.count() == 0)
            continue;
        const int to = level % LevelCount + 1;
        Question* const p = from.at(from.count() - 1);
        db.list(to).add({p->Pitanje, p->Odgovor, p->Netacno1, p->Netacno2, p->Netacno3, p->Netacno4,
                         p->Netacno5, p->Netacno6, p->Kategorija});
        from.deleteQuestion(p);
        auto& mf = model[static_cast<size_t>(level - 1)];
        model[static_cast<size_t>(to - 1)].push_back(mf.back());
        mf.pop_back();
        break;
    }
    for (int level = 1; level <= LevelCount; ++level) {
        QuestionList& list = db.list(level);
        if (list.count() < 3)
            continue;
        const int middle = list.count() / 2;
        list.deleteQuestion(list.at(middle));
        auto& m = model[static_cast<size_t>(level - 1)];
        m.erase(m.begin() + middle);
    }
    if (db.list(LevelCount).count() < MaxQuestionsPerLevel) {
        const std::string longest(MaxTextBytes, '\x9e');
        db.list(LevelCount).add({longest, "b", "c", "d", "e", "", "", "", ""});
        model[LevelCount - 1].push_back({longest, "b", "c", "d", "e", "", "", "", ""});
    }
    return model;
}

std::string Check(const std::string& path, const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    WriteFile(path, data, size);
    BoxRecorder rec;

    Database db;
    DatabaseFile dbFile(db);
    if (std::string why; !rec.Open(dbFile, path, why))
        return "Open failed: " + why;
    if (!dbFile.isOpen() || db.isModified() || !dbFile.held())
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
        size < DatabaseHeaderSize || std::memcmp(data, DatabaseHeader, DatabaseHeaderSize) != 0;
    if (foreign != dbFile.isForeign())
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
        if (rec.Save(dbFile))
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
            if (got.size() > whole.size() && !KeptOnlyWhatWasRead(got.back(), want))
                return "the question cut short in level " + std::to_string(l + 1) +
                       " was kept with bytes the file does not hold";
        } else if (!got.empty()) {
            return "level " + std::to_string(l + 1) + " after the cut level loaded questions";
        }
    }
    if (const std::string fault = CheckTheChecker(db, data, size, loaded, want); !fault.empty())
        return fault;
    const bool damaged = Damaged(data, size, want);
    if (rec.boxes.size() != (damaged ? 1u : 0u) || dbFile.isDamaged() != damaged)
        return "Open showed " + std::to_string(rec.boxes.size()) + " boxes, expected " +
               std::to_string(damaged ? 1 : 0);

    // Over a damaged file the user is asked first; No writes nothing.
    rec.boxes.clear();
    if (damaged) {
        if (rec.Save(dbFile) || rec.boxes.size() != 1 || ReadFile(path) != input)
            return "Save over a damaged file did not ask first, or wrote after a No";
        rec.boxes.clear();
    }
    if (!rec.Save(dbFile, DatabaseFile::ReplaceDamaged))
        return "Save of a loaded database failed";
    if (damaged)
        if (std::string fault = TakeKeptCopy(path, input); !fault.empty())
            return fault;
    if (!rec.boxes.empty() || db.isModified())
        return "Save showed a box or left Modified set";
    if (ReadFile(path) != Encode(loaded))
        return "the saved file is not the encoding of the loaded questions";

    if (const std::string fault = Reopen(dbFile, path, loaded, rec); !fault.empty())
        return fault;

    // The same bytes again, now edited before they are saved: the editing commands change the
    // records the reader made from those bytes, in place, and move them between levels; what they
    // leave must be saved exactly and come back as it was.
    dbFile.close();
    WriteFile(path, data, size);
    if (std::string why; !rec.Open(dbFile, path, why))
        return "opening the same bytes again failed: " + why;
    rec.boxes.clear();
    if (Snapshot(db) != loaded)
        return "the same bytes loaded differently the second time";
    const Levels edited = Edit(db, loaded);
    if (Snapshot(db) != edited)
        return "the edits did not leave the lists as expected";
    db.markAsModified();
    if (!rec.Save(dbFile, DatabaseFile::ReplaceDamaged) || !rec.boxes.empty())
        return "Save after the edits failed or showed a box";
    if (damaged)
        if (std::string fault = TakeKeptCopy(path, input); !fault.empty())
            return fault;
    if (ReadFile(path) != Encode(edited))
        return "the file saved after the edits is not the encoding of the edited questions";
    return Reopen(dbFile, path, edited, rec);
}

} // namespace

Levels Snapshot(Database& db) {
    Levels levels;
    for (int level = 1; level <= LevelCount; ++level) {
        const QuestionList& list = db.list(level);
        for (int i = 0; i < list.count(); ++i) {
            QuestionTexts q;
            for (int f = 0; f < Question::FieldCount; ++f)
                q[static_cast<size_t>(f)] = list.at(i)->field(f);
            levels[static_cast<size_t>(level - 1)].push_back(std::move(q));
        }
    }
    return levels;
}

Scratch::Scratch() {
    // A memory-backed directory where there is one: the store syncs every save.
    std::filesystem::path base = "/dev/shm";
    std::error_code ec;
    if (!std::filesystem::is_directory(base, ec) || ::access(base.c_str(), W_OK) != 0)
        base = std::filesystem::temp_directory_path();
    std::string tmpl = (base / "kvreader-XXXXXX").string();
    if (!::mkdtemp(tmpl.data()))
        throw std::runtime_error("mkdtemp failed: " + std::string(std::strerror(errno)));
    m_dir = tmpl;
    m_file = m_dir + "/pitanja_user.dat";
}

Scratch::~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
}

std::string CheckReader(const Scratch& scratch, const uint8_t* data, size_t size) {
    if (std::string fault = Check(scratch.DatabaseFile(), data, size); !fault.empty())
        return fault;
    // The same bytes with a position table that agrees with the blocks, as far as they go: a reader
    // may trust such a table, and must still load exactly what the blocks hold.
    if (size < FirstBlock || std::memcmp(data, DatabaseHeader, DatabaseHeaderSize) != 0)
        return {};
    const Expected e = Parse(data, size);
    std::string agreeing(reinterpret_cast<const char*>(data), size);
    for (size_t l = 0; l < e.starts.size(); ++l)
        for (size_t b = 0; b < 4; ++b)
            agreeing[DatabaseHeaderSize + 4 * l + b] =
                static_cast<char>((e.starts[l] >> (8 * b)) & 0xFF);
    if (std::memcmp(agreeing.data(), data, size) == 0)
        return {};
    if (std::string fault =
            Check(scratch.DatabaseFile(), reinterpret_cast<const uint8_t*>(agreeing.data()), size);
        !fault.empty())
        return "with the position table set to where the blocks are: " + fault;
    return {};
}

} // namespace fuzzcheck
