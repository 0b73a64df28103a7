#include "database.h"

#include "datestamp.h"
#include "limits.h"

#include "format/prefault.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using questionfile::LevelPlan;
using questionfile::RecordView;

SaveResult SaveFailed(SaveResult::Reason reason, const HeldFile& file) {
    SaveResult r;
    r.outcome = SaveResult::Outcome::Failed;
    r.reason = reason;
    r.fileName = file.fileName();
    return r;
}

SaveResult Ask(SaveResult::Reason reason, unsigned consent, const HeldFile& file) {
    SaveResult r = SaveFailed(reason, file);
    r.outcome = SaveResult::Outcome::NeedsConsent;
    r.consent = consent;
    return r;
}

// Why a level was refused: too many questions, or the first text over the limit.
SaveResult ListRefused(const QuestionList& list, int level, const HeldFile& file) {
    using Reason = SaveResult::Reason;
    SaveResult r = SaveFailed(Reason::LevelNotWritten, file);
    r.level = level;
    if (list.count() > MaxQuestionsPerLevel) {
        r.reason = Reason::TooManyQuestions;
        return r;
    }
    for (int i = 0; i < list.count(); ++i)
        for (int f = 0; f < Question::FieldCount; ++f)
            if (list.at(i)->field(f).size() > MaxTextBytes) {
                r.reason = Reason::TextTooLong;
                r.row = i + 1;
                return r;
            }
    return r;
}

// Why a save could not put its new file in place: what the user needs to hear of it is where it
// failed, and what stands where the new file is written first.
SaveResult ReplaceFailed(const HeldFile::ReplaceFailure& failure, const HeldFile& file) {
    SaveResult r = SaveFailed(SaveResult::Reason::NotReplaced, file);
    r.replace = failure;
    r.place = file.placeName();
    r.pending = file.pendingName();
    struct stat st;
    if (failure.step == HeldFile::Step::NewFile && failure.err == EEXIST &&
        ::lstat(r.pending.c_str(), &st) == 0)
        r.blocker = S_ISDIR(st.st_mode) ? SaveResult::Blocker::Folder : SaveResult::Blocker::Other;
    return r;
}

// The records of a list as the file format's writer sees them.
auto Records(const QuestionList& list) {
    return [&list](int i, RecordView& r) {
        const Question& q = *list.at(i);
        for (int f = 0; f < Question::FieldCount; ++f) {
            const Text& t = q.field(f);
            r.text[f] = t.view();
            r.stored[f] = t.Borrowed() ? t.lengthByte() : nullptr;
        }
    };
}

// The whole file, or its first maxBytes, read into memory that the lists can keep: the texts of the
// questions read point into it. No byte of it is cleared first, since every byte kept is read.
bool ReadImage(FileOps& ops, const HeldFile& file, size_t maxBytes,
               std::shared_ptr<const unsigned char[]>& image, size_t& size) {
    const long long fileSize = file.size();
    if (fileSize < 0)
        return false;
    const size_t want = std::min(static_cast<size_t>(fileSize), maxBytes);
    std::shared_ptr<unsigned char[]> bytes;
    try {
        bytes = std::make_shared_for_overwrite<unsigned char[]>(want);
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return false;
    }
    prefault(bytes.get(), want);
    size_t done = 0;
    if (const int err = readFromStart(ops, file.descriptor(), bytes.get(), want, done)) {
        errno = err;
        return false;
    }
    image = std::move(bytes);
    size = done;
    return true;
}

// One level's chain of records, followed through a window of the file of its own: the window
// holds the file's bytes [from, to), the records go on from pos up to limit, left of them to go.
struct Lane {
    unsigned char* window = nullptr;
    size_t from = 0;
    size_t to = 0;
    size_t pos = 0;
    size_t limit = 0;
    unsigned left = 0;
};

// Moves a lane past its next record; false when the record is cut (by the limit, or by the end of
// the file), with err set when a read failed.
bool Step(FileOps& ops, int fd, size_t room, Lane& lane, int& err) {
    // A record is never longer than LongestRecord: with that much in the window, or the window
    // reaching the limit, the record is in it or cut where the reader sees it.
    if (lane.to - lane.pos < LongestRecord && lane.to < lane.limit) {
        size_t done = 0;
        if ((err = readAt(ops, fd, lane.pos, lane.window, std::min(room, lane.limit - lane.pos),
                          done)) != 0)
            return false;
        lane.from = lane.pos;
        lane.to = lane.pos + done;
    }
    size_t at = lane.pos - lane.from;
    const unsigned char* texts[Question::FieldCount];
    if (!questionfile::readRecord(lane.window, at, lane.to - lane.from, texts))
        return false;
    lane.pos = lane.from + at;
    --lane.left;
    return true;
}

// A level at least this long is read in two halves at once, when where its middle record begins is
// known from an earlier read of the same file.
constexpr size_t kReadInHalves = size_t{1} << 20;

} // namespace

bool readText(ByteReader& stream, Text& text) {
    if (stream.pos >= stream.size)
        return false;
    const size_t length = stream.data[stream.pos];
    if (stream.size - stream.pos - 1 < length) {
        stream.pos = stream.size;
        return false;
    }
    text.assign(reinterpret_cast<const char*>(stream.data + stream.pos + 1), length);
    stream.pos += 1 + length;
    return true;
}

bool readList(QuestionList& list, ByteReader& stream) {
    const size_t left = stream.size - stream.pos;
    // A count of which no byte is there is a level that was never written: it is empty.
    if (left == 0)
        return true;
    if (left == 1) {
        stream.pos = stream.size;
        return false;
    }
    const unsigned count = stream.data[stream.pos] | (stream.data[stream.pos + 1] << 8);
    stream.pos += 2;
    if (stream.keep || count == 0)
        return list.readBlock(stream, count);

    // The caller's bytes may go before the list does: the list reads, and keeps, a copy of this
    // level's bytes.
    const size_t start = stream.pos;
    const size_t end = questionfile::recordsEnd(stream.data, stream.size, start, count);
    auto copy = std::make_shared<std::string>(reinterpret_cast<const char*>(stream.data + start),
                                              end - start);
    ByteReader own{reinterpret_cast<const unsigned char*>(copy->data()), copy->size(), 0, copy};
    const bool complete = list.readBlock(own, count);
    stream.pos = complete ? start + own.pos : stream.size;
    return complete;
}

bool writeList(const QuestionList& list, std::string& stream) {
    // A refused level leaves nothing behind.
    const auto records = Records(list);
    const LevelPlan plan = questionfile::planLevel(list.count(), records);
    if (plan.bytes == 0)
        return false;
    const size_t at = stream.size();
    stream.resize(at + plan.bytes);
    questionfile::writeLevel(list.count(), records, plan, stream.data() + at);
    return true;
}

Database::Database(FileOps& ops) : m_ops(ops) {}

Database::~Database() {
    for (int level = 1; level <= LevelCount; ++level)
        m_lists[level].freeItems();
    m_file.reset();
}

int Database::count(int level) const {
    const Unread& u = m_unread[static_cast<size_t>(level - 1)];
    return u.waiting ? static_cast<int>(u.count) : m_lists[level].count();
}

bool Database::hasUnreadLevels() const {
    return std::any_of(m_unread.begin(), m_unread.end(), [](const Unread& u) { return u.waiting; });
}

void Database::readNextLevel() const {
    for (int level = 1; level <= LevelCount; ++level)
        if (m_unread[static_cast<size_t>(level - 1)].waiting) {
            readWaitingLevel(level);
            return;
        }
}

bool Database::stamp(Stamp& out) const {
    struct stat st;
    if (!m_file || m_ops.fstat(m_file->descriptor(), &st) != 0)
        return false;
    out = {st.st_dev,          st.st_ino,
           st.st_size,         static_cast<long long>(st.st_mtim.tv_sec),
           st.st_mtim.tv_nsec, static_cast<long long>(st.st_ctim.tv_sec),
           st.st_ctim.tv_nsec};
    return true;
}

bool Database::checkByPositions(size_t size, size_t& end, int& err) {
    err = 0;
    const int fd = m_file->descriptor();
    unsigned char head[FirstBlockOffset];
    size_t done = 0;
    if (size < FirstBlockOffset || !stamp(m_stampAtOpen) ||
        (err = readAt(m_ops, fd, 0, head, FirstBlockOffset, done)) != 0 ||
        done != FirstBlockOffset || !questionfile::hasHeader(head, done))
        return false;
    // Level I is read, and checked as it is read, whether the others are checked now or were so
    // before.
    const auto readFirstLevel = [this] {
        m_unread[0].waiting = false;
        if (m_unread[0].count == 0 || readBlockOf(1, m_unread[0]))
            return true;
        m_lists[1].freeItems();
        m_unread = {};
        m_checked.valid = false;
        return false;
    };
    if (m_checked.valid && m_checked.stamp == m_stampAtOpen && m_checked.size == size) {
        m_unread = m_checked.levels;
        end = m_checked.end;
        return readFirstLevel();
    }
    m_checked.valid = false;
    questionfile::BlockPlace places[LevelCount];
    if (!questionfile::placesFromHead(head, size, places))
        return false;
    for (questionfile::BlockPlace& p : places) {
        unsigned char count[2];
        if ((err = readAt(m_ops, fd, p.begin, count, 2, done)) != 0 || done != 2)
            return false;
        p.count = questionfile::blockCount(count, 0);
    }
    if (!questionfile::countsFit(places))
        return false;

    // Levels II to IV are only checked: their records are followed side by side (the chains are
    // independent, so the processor follows them at the same time), each through a small window
    // that stays in the processor's cache rather than through a copy in fresh memory.
    constexpr int kChecked = LevelCount - 1;
    constexpr size_t kWindow = size_t{128} << 10;
    // Mapped apart from the heap, so that its brief life does not stand between the heap's
    // free memory and the level's bytes that come next.
    void* const mapped = mmap(nullptr, kChecked * kWindow, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return false;
    const std::unique_ptr<unsigned char, void (*)(unsigned char*)> windows(
        static_cast<unsigned char*>(mapped),
        [](unsigned char* p) { munmap(p, kChecked * kWindow); });
    Lane lanes[kChecked];
    for (int k = 0; k < kChecked; ++k) {
        const questionfile::BlockPlace& p = places[k + 1];
        lanes[k].window = windows.get() + static_cast<size_t>(k) * kWindow;
        lanes[k].from = lanes[k].to = lanes[k].pos = p.begin + 2;
        lanes[k].limit = p.end;
        lanes[k].left = p.count;
    }
    for (bool more = true; more;) {
        more = false;
        for (Lane& lane : lanes) {
            if (lane.left == 0)
                continue;
            if (!Step(m_ops, fd, kWindow, lane, err))
                return false;
            more |= lane.left > 0;
        }
    }
    for (int k = 0; k < kChecked; ++k) {
        questionfile::BlockPlace& p = places[k + 1];
        if (p.exact && lanes[k].pos != p.end)
            return false;
        p.end = lanes[k].pos;
    }
    for (int k = 0; k < LevelCount; ++k)
        m_unread[static_cast<size_t>(k)] = {places[k].count > 0, places[k].begin, places[k].end,
                                            places[k].count};
    end = places[LevelCount - 1].end;
    // The system takes a file's change time from a clock that moves in steps of a few
    // milliseconds: a write in the same step would leave the stamp as it is. What the check found
    // is kept only for a file last changed well before it.
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    if (m_stampAtOpen.changedSeconds + 1 < static_cast<long long>(now.tv_sec))
        m_checked = {true, m_stampAtOpen, size, end, m_unread};
    return readFirstLevel();
}

bool Database::readBlockOf(int level, const Unread& u) const {
    QuestionList& list = m_lists[level];
    const size_t first = u.begin + 2;
    const size_t want = u.end - first;
    try {
        std::shared_ptr<unsigned char[]> bytes =
            std::make_shared_for_overwrite<unsigned char[]>(want);
        prefault(bytes.get(), want);
        const int fd = m_file->descriptor();
        if (u.middle > first && want >= kReadInHalves) {
            ByteReader reader{bytes.get(), want, 0, bytes};
            const auto fetch = [&](size_t from, size_t to) {
                size_t done = 0;
                return readAt(m_ops, fd, first + from, bytes.get() + from, to - from, done) == 0 &&
                       done == to - from;
            };
            if (list.readBlockInHalves(reader, u.count, u.middle - first, fetch))
                return true;
            // The halves did not fit together (or a read failed): read in turn, as ever.
        }
        size_t done = 0;
        if (readAt(m_ops, fd, first, bytes.get(), want, done) != 0)
            return false;
        ByteReader reader{bytes.get(), done, 0, bytes};
        if (!list.readBlock(reader, u.count) || reader.pos != want ||
            list.count() != static_cast<int>(u.count))
            return false;
        // The next read of this file, unchanged, can read the level in halves.
        if (m_checked.valid && m_checked.stamp == m_stampAtOpen)
            m_checked.levels[static_cast<size_t>(level - 1)].middle = first + reader.middle;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void Database::freeClosedLists() const {
    for (QuestionList& list : m_closedLists)
        list.freeItems();
}

void Database::readWaitingLevel(int level) const {
    // The memory of the lists closed before is given back first, so that the level can be read
    // into it rather than into fresh pages.
    freeClosedLists();
    Unread& u = m_unread[static_cast<size_t>(level - 1)];
    u.waiting = false;
    // The level is read from where the check at open found it, and taken only as that check found
    // it. Should the file have been written since by a program that ignores the lock, or fail to
    // read, the level keeps what could be read whole and the database counts as damaged: the
    // first save then asks before it replaces the file, and keeps the file beside.
    Stamp now;
    const bool whole = stamp(now) && now == m_stampAtOpen && readBlockOf(level, u);
    if (!whole && m_damage == Damage::None)
        m_damage = Damage::Cut;
}

OpenResult Database::open(const std::string& fileName, Reading reading) {
    // The lists the last close() left are freed when the next level is read; with no level left
    // to read, at the end of the open.
    struct FreeClosedListsAtEnd {
        const Database& db;
        ~FreeClosedListsAtEnd() {
            if (!db.hasUnreadLevels())
                db.freeClosedLists();
        }
    } atEnd{*this};
    m_opened = true;
    m_modified = false;
    m_foreign = false;
    m_damage = Damage::None;
    m_unread = {};
    m_file.reset();

    // Create the file when it is missing and keep the created, locked descriptor; when it exists
    // (even if it appeared a moment ago), open that one.
    HeldFile::Opened held = HeldFile::create(m_ops, fileName);
    const bool created = held.ok();
    if (!held && held.error() == HeldFile::OpenFailure::Exists)
        held = HeldFile::openExisting(m_ops, fileName);
    OpenResult opened;
    opened.fileName = fileName;
    const auto outcome = [&opened](OpenResult::Outcome o) {
        opened.outcome = o;
        return opened;
    };
    if (!held)
        return outcome(held.error() == HeldFile::OpenFailure::CannotCreate
                           ? OpenResult::Outcome::CannotCreate
                           : OpenResult::Outcome::CannotOpen);
    m_file = std::move(*held);
    m_file->removeLeftovers();
    // A new or empty file gets the empty database at once.
    const auto writeEmpty = [&] {
        opened.written = save();
        return outcome(OpenResult::Outcome::Created);
    };
    if (created)
        return writeEmpty();

    if (reading == Reading::WhenNeeded) {
        const long long fileSize = m_file->size();
        const size_t size = std::min(static_cast<size_t>(std::max(fileSize, 0LL)), MaxFileBytes);
        size_t end = 0;
        int err = 0;
        if (checkByPositions(size, end, err))
            return reported(end < size ? Damage::Trailing : Damage::None, fileName, size, end);
        // Anything else (an empty file, a foreign one, a damaged one, a read that failed) is
        // sorted out by reading the file whole, as it always was.
    }

    // The whole file may be read into the memory the closed lists held.
    freeClosedLists();
    std::shared_ptr<const unsigned char[]> image;
    size_t size = 0;
    if (!ReadImage(m_ops, *m_file, MaxFileBytes, image, size)) {
        // A file that cannot be read must not be taken for an empty one: the next save would
        // overwrite it. Let it go, as a file that could not be opened.
        m_file.reset();
        return outcome(OpenResult::Outcome::CannotOpen);
    }
    if (size == 0)
        return writeEmpty();
    if (!questionfile::hasHeader(image.get(), size)) {
        m_foreign = true;
        return outcome(OpenResult::Outcome::Foreign);
    }

    size_t end = 0;
    const Damage damage = load(image, size, end);
    if (size - end > (size_t{1} << 20) && size - end > end) {
        // Mostly bytes after the database (a file grown by something else, a sparse file): keep
        // only the database's bytes, read again, so that memory follows the database.
        for (int level = 1; level <= LevelCount; ++level)
            m_lists[level].freeItems();
        size_t again = 0;
        if (!ReadImage(m_ops, *m_file, end, image, again)) {
            m_file.reset();
            return outcome(OpenResult::Outcome::CannotOpen);
        }
        size_t endAgain = 0;
        load(image, again, endAgain);
    }
    return reported(damage, fileName, size, end);
}

OpenResult Database::reported(Damage damage, const std::string& fileName, size_t size, size_t end) {
    m_damage = damage;
    // What follows level IV is counted in the file, not in what was read of it: reading stops at
    // the most bytes a database can take.
    const size_t fileBytes =
        std::max<size_t>(size, static_cast<size_t>(std::max(m_file->size(), 0LL)));
    OpenResult r;
    r.fileName = fileName;
    if (damage == Damage::None)
        return r;
    r.outcome = OpenResult::Outcome::Damaged;
    r.damage = damage == Damage::Cut     ? OpenResult::Damage::Cut
               : damage == Damage::Table ? OpenResult::Damage::Table
                                         : OpenResult::Damage::Trailing;
    if (damage == Damage::Trailing)
        r.extraBytes = fileBytes - end;
    return r;
}

Database::Damage Database::load(const std::shared_ptr<const unsigned char[]>& image, size_t size,
                                size_t& end) {
    // The lists keep the bytes read: their texts point into them.
    ByteReader reader{image.get(), size, 0, image};
    if (size_t levelEnd = 0; readByPositions(reader, levelEnd)) {
        end = levelEnd;
        return end < size ? Damage::Trailing : Damage::None;
    }
    // The blocks follow one another; the position table is not needed to read them. A file that
    // ends before a count has no more questions, but then its table points past its end.
    reader.pos = size < FirstBlockOffset ? size : FirstBlockOffset;
    questionfile::Extent extent;
    for (int level = 1; level <= LevelCount; ++level) {
        extent.blockBegin[level - 1] = reader.pos;
        if (!readList(m_lists[level], reader)) {
            end = size;
            return Damage::Cut;
        }
    }
    end = extent.end = reader.pos;
    if (!questionfile::tableAgrees(image.get(), size, extent))
        return Damage::Table;
    return end < size ? Damage::Trailing : Damage::None;
}

bool Database::readByPositions(const ByteReader& reader, size_t& end) {
    // The table says where each block begins, so the four levels can be read side by side. It is
    // only a hint: the levels are taken as read only when each block ends exactly where the next
    // one begins, which is what reading them one after the other would have found. Otherwise
    // (a wrong table, a damaged file) nothing is kept and the blocks are read in turn.
    questionfile::BlockPlace places[LevelCount];
    if (!questionfile::placesFromTable(reader.data, reader.size, places))
        return false;
    QuestionList* lists[LevelCount];
    for (int k = 0; k < LevelCount; ++k) {
        lists[k] = &m_lists[k + 1];
        if (lists[k]->count() != 0)
            return false;
    }
    if (!QuestionList::readSideBySide(lists, LevelCount, reader, places))
        return false;
    end = places[LevelCount - 1].end;
    return true;
}

SaveResult Database::save(unsigned consent, std::time_t asked) {
    if (!m_file) {
        SaveResult r;
        r.outcome = SaveResult::Outcome::Failed;
        r.reason = SaveResult::Reason::NoFile;
        return r;
    }

    // Every level is written, also those nobody has looked at since the open.
    for (int level = 1; level <= LevelCount; ++level)
        readLevel(level);
    // Check, size and plan every level first, so that the image is allocated once.
    std::array<LevelPlan, LevelCount + 1> plans;
    size_t blockBytes[LevelCount];
    size_t bytes = FirstBlockOffset;
    for (int level = 1; level <= LevelCount; ++level) {
        plans[level] = questionfile::planLevel(m_lists[level].count(), Records(m_lists[level]));
        if (plans[level].bytes == 0)
            return ListRefused(m_lists[level], level, *m_file);
        blockBytes[level - 1] = plans[level].bytes;
        bytes += plans[level].bytes;
    }
    // The name must still lead to the file held, or the save would go where nobody looks.
    const HeldFile::NameState name = m_file->nameState();
    if (name == HeldFile::NameState::Missing && !(consent & WriteToName))
        return Ask(SaveResult::Reason::NameMissing, WriteToName, *m_file);
    if (name == HeldFile::NameState::Other && !(consent & WriteToName))
        return Ask(SaveResult::Reason::NameReplaced, WriteToName, *m_file);
    if (m_foreign && name == HeldFile::NameState::Held && !(consent & ReplaceForeign))
        return Ask(SaveResult::Reason::Foreign, ReplaceForeign, *m_file);
    // A damaged file is kept beside the new one, under a name of its own, dated.
    std::string keepAs;
    if (m_damage != Damage::None && name == HeldFile::NameState::Held) {
        keepAs = m_file->placeName() + ".ostecena-" + dateStamp(asked);
        if (!(consent & ReplaceDamaged)) {
            SaveResult r = Ask(SaveResult::Reason::Damaged, ReplaceDamaged, *m_file);
            r.keepAs = keepAs;
            return r;
        }
    }

    // What the questions read from the file and not changed since already hold, in long runs, is
    // written from there; the rest (the header, the counts, what was changed or added) is built in
    // an image in memory kept from the last save, so that after the first save no page of it has
    // to be faulted in again. A save after a few changes thus copies almost nothing.
    size_t imageBytes = bytes;
    for (int level = 1; level <= LevelCount; ++level)
        imageBytes -= questionfile::ImageWriter::gathered(plans[level]);
    if (m_imageRoom < imageBytes) {
        m_image.reset();
        m_imageRoom = 0;
        try {
            m_image = std::make_unique_for_overwrite<char[]>(imageBytes);
        } catch (const std::bad_alloc&) {
            return SaveFailed(SaveResult::Reason::OutOfMemory, *m_file);
        }
        m_imageRoom = imageBytes;
        prefault(m_image.get(), imageBytes);
    }
    questionfile::ImageWriter writer(m_image.get());
    char* out = questionfile::writeHead(blockBytes, m_image.get());
    for (int level = 1; level <= LevelCount; ++level)
        out = questionfile::writeLevel(m_lists[level].count(), Records(m_lists[level]),
                                       plans[level], out, &writer);
    writer.out() = out;

    const auto beforeRename = [this](int fd) {
        struct stat st;
        if (m_saveObserver && m_ops.fstat(fd, &st) == 0)
            m_saveObserver->aboutToReplace(st);
    };
    if (const auto replaced = m_file->replace(
            writer.pieces(), keepAs, m_saveObserver ? beforeRename : std::function<void(int)>());
        !replaced)
        return ReplaceFailed(replaced.error(), *m_file);
    m_damage = Damage::None;
    m_modified = false;
    m_foreign = false;
    return {};
}

void Database::close() {
    // Level I is freed now: a reopen reads the new level I into its memory.
    m_lists[1].freeItems();
    for (int level = 2; level <= LevelCount; ++level) {
        QuestionList& closed = m_closedLists[static_cast<size_t>(level - 2)];
        closed.freeItems();
        closed.swap(m_lists[level]);
    }
    m_unread = {};
    m_opened = false;
    m_modified = false;
    m_foreign = false;
    m_damage = Damage::None;
    m_file.reset();
    m_image.reset();
    m_imageRoom = 0;
}
