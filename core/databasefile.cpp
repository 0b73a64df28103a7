// Opening, reading and saving the database file: the held file, the check of its levels, the levels
// read when first asked for, and the save through the one writer.
#include "databasefile.h"

#include "datestamp.h"
#include "limits.h"

#include "format/prefault.h"
#include "format/sidefiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <new>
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
            r.stored[f] = t.isFileView() ? t.lengthByte() : nullptr;
        }
    };
}

// The whole file, or its first maxBytes, read into memory that the lists can keep: the texts of the
// questions read point into it. No byte of it is cleared first, since every byte kept is read.
struct Image {
    std::shared_ptr<const unsigned char[]> bytes;
    size_t size = 0;
};
Result<Image, int> ReadImage(FileOps& ops, const HeldFile& file, size_t maxBytes) {
    const long long fileSize = file.size();
    if (fileSize < 0)
        return failWith(EIO);
    const size_t want = std::min(static_cast<size_t>(fileSize), maxBytes);
    std::shared_ptr<unsigned char[]> bytes;
    try {
        bytes = std::make_shared_for_overwrite<unsigned char[]>(want);
    } catch (const std::bad_alloc&) {
        return failWith(ENOMEM);
    }
    prefault(bytes.get(), want);
    size_t done = 0;
    if (const int err = readFromStart(ops, file.descriptor(), bytes.get(), want, done))
        return failWith(err);
    return Image{std::move(bytes), done};
}

// The four lists as the file's reader fills them: each level's records made in a block of their
// own at the end of its list, their texts file views of the bytes read, which the blocks keep.
class ListsSink {
public:
    ListsSink(Database& lists, std::shared_ptr<const void> keep)
        : m_lists(lists), m_keep(std::move(keep)) {}
    ~ListsSink() {
        // What was handed on is kept, also when the reading stopped at a cut.
        for (int k = 0; k < LevelCount; ++k)
            m_lists.list(k + 1).keepStored(m_made[k]);
    }
    void room(int k, size_t most) {
        m_lists.list(k + 1).reserveStored(most, m_keep);
        m_made[k] = 0;
    }
    void record(int k, const unsigned char* const* at) {
        m_lists.list(k + 1).makeStored(at); // within the room
        ++m_made[k];
    }
    void drop() {
        for (int k = 0; k < LevelCount; ++k) {
            m_lists.list(k + 1).keepStored(0);
            m_made[k] = 0;
        }
    }

private:
    Database& m_lists;
    std::shared_ptr<const void> m_keep;
    size_t m_made[LevelCount] = {};
};

} // namespace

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

DatabaseFile::DatabaseFile(Database& database, FileOps& ops) : m_database(database), m_ops(ops) {
    m_database.takeLevelsFrom(this);
}

DatabaseFile::~DatabaseFile() {
    m_database.takeLevelsFrom(nullptr);
    m_file.reset();
}

bool DatabaseFile::hasUnreadLevels() const {
    return std::any_of(m_unread.begin(), m_unread.end(), [](const Unread& u) { return u.waiting; });
}

void DatabaseFile::readAhead() {
    for (int level = 1; level <= LevelCount; ++level)
        if (waiting(level)) {
            m_database.list(level);
            return;
        }
}

bool DatabaseFile::bytesUnchangedSinceRead() {
    Stamp now;
    return stamp(now) && now.sameBytesAs(m_stampRead);
}

bool DatabaseFile::stamp(Stamp& out) {
    struct stat st;
    if (!m_file || m_ops.fstat(m_file->descriptor(), &st) != 0)
        return false;
    out = {st.st_dev,          st.st_ino,
           st.st_size,         static_cast<long long>(st.st_mtim.tv_sec),
           st.st_mtim.tv_nsec, static_cast<long long>(st.st_ctim.tv_sec),
           st.st_ctim.tv_nsec};
    return true;
}

bool DatabaseFile::checkByPositions(size_t size, size_t& end) {
    if (size < FirstBlockOffset || !stamp(m_stampRead))
        return false;
    // Level I is read, and checked as it is read, whether the others are checked now or were so
    // before.
    const auto readFirstLevel = [this] {
        m_unread[0].waiting = false;
        QuestionList& first = m_database.list(1);
        if (m_unread[0].count == 0 || readBlockOf(first, m_unread[0]))
            return true;
        first.freeItems();
        m_unread = {};
        m_checked.valid = false;
        return false;
    };
    if (m_checked.valid && m_checked.stamp == m_stampRead && m_checked.size == size) {
        m_unread = m_checked.levels;
        end = m_checked.end;
        return readFirstLevel();
    }
    m_checked.valid = false;
    // Levels II to IV are only checked now; level I is checked as it is read.
    questionfile::BlockPlace places[LevelCount];
    if (!questionfile::placeByTable(m_ops, m_file->descriptor(), size, 2, places))
        return false;
    for (int k = 0; k < LevelCount; ++k)
        m_unread[static_cast<size_t>(k)] = {places[k].count > 0, places[k].begin, places[k].end,
                                            places[k].count};
    end = places[LevelCount - 1].end;
    // The system takes a file's change time from a clock that moves in steps of a few
    // milliseconds: a write in the same step would leave the stamp as it is. What the check found
    // is kept only for a file last changed well before it.
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    if (m_stampRead.changedSeconds + 1 < static_cast<long long>(now.tv_sec))
        m_checked = {true, m_stampRead, size, end, m_unread};
    return readFirstLevel();
}

bool DatabaseFile::readBlockOf(QuestionList& list, const Unread& u) {
    const size_t first = u.begin + 2;
    const size_t want = u.end - first;
    try {
        std::shared_ptr<unsigned char[]> bytes =
            std::make_shared_for_overwrite<unsigned char[]>(want);
        prefault(bytes.get(), want);
        size_t done = 0;
        if (readAt(m_ops, m_file->descriptor(), first, bytes.get(), want, done) != 0)
            return false;
        // A file that has become shorter meanwhile is read as far as it goes.
        list.reserveStored(std::min<size_t>(u.count, questionfile::recordsThatFit(0, done)), bytes);
        size_t made = 0;
        const bool whole = questionfile::readRecords(bytes.get(), done, u.count,
                                                     [&](unsigned, const unsigned char* const* at) {
                                                         list.makeStored(at);
                                                         ++made;
                                                     }) &&
                           done == want;
        // A level that is not what the check found keeps what was read of it whole.
        list.keepStored(made);
        return whole;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void DatabaseFile::handOver(int level, QuestionList& list) {
    Unread& u = m_unread[static_cast<size_t>(level - 1)];
    u.waiting = false;
    // The level is read from where the check at open found it, and taken only as that check found
    // it. Should the file have been written since by a program that ignores the lock, or fail to
    // read, the level keeps what could be read whole and the database counts as damaged: the
    // first save then asks before it replaces the file, and keeps the file beside. A file only
    // renamed, removed or given other permissions meanwhile is read as it is: the descriptor still
    // holds its bytes, and they may be the only copy of the level left, which a save that found
    // the level empty would throw away.
    Stamp now;
    const bool whole = stamp(now) && now.sameBytesAs(m_stampRead) && readBlockOf(list, u);
    if (!whole)
        m_damaged = true;
}

OpenResult DatabaseFile::open(const std::string& fileName, Reading reading) {
    m_opened = true;
    m_database.markAsSaved();
    m_foreign = false;
    m_damaged = false;
    m_unread = {};
    m_stampRead = {};
    m_file.reset();
    m_reading = {};
    m_bytesRead.reset();

    // Create the file when it is missing and keep the created, locked descriptor; when it exists
    // (even if it appeared a moment ago), open that one.
    HeldFile::Opened held = HeldFile::create(m_ops, fileName);
    const bool created = held.ok();
    if (!held && held.error() == HeldFile::OpenFailure::Exists)
        held = HeldFile::openExisting(m_ops, fileName);
    const int openErr = held ? 0 : errno;
    OpenResult opened;
    opened.fileName = fileName;
    m_openFailure = {fileName, 0, false};
    const auto outcome = [&](OpenResult::Outcome o) {
        opened.outcome = o;
        if (!opened.holdsFile())
            m_openFailure = {fileName, opened.err, o == OpenResult::Outcome::CannotCreate};
        return opened;
    };
    if (!held) {
        opened.err = openErr;
        return outcome(held.error() == HeldFile::OpenFailure::CannotCreate
                           ? OpenResult::Outcome::CannotCreate
                           : OpenResult::Outcome::CannotOpen);
    }
    m_file = std::move(*held);
    m_file->removeLeftovers();
    m_stampKnown = stamp(m_stampHeld);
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
        if (checkByPositions(size, end)) {
            // What read() of the whole bytes would have found: the table right, perhaps bytes
            // after level IV.
            questionfile::Reading found;
            found.size = size;
            found.end = end;
            if (end < size)
                found.damage = static_cast<unsigned>(questionfile::Damage::BytesAfterEnd);
            return reported(found, fileName);
        }
        // Anything else (an empty file, a foreign one, a damaged one, a read that failed) is
        // sorted out by reading the file whole, as it always was.
    }

    // The stamp first: bytes written after it and before the read would not be taken for read.
    stamp(m_stampRead);
    Result<Image, int> whole = ReadImage(m_ops, *m_file, MaxFileBytes);
    if (!whole) {
        // A file that cannot be read must not be taken for an empty one: the next save would
        // overwrite it. Let it go, as a file that could not be opened.
        m_file.reset();
        opened.err = whole.error();
        return outcome(OpenResult::Outcome::CannotOpen);
    }
    const size_t size = whole->size;
    if (size == 0)
        return writeEmpty();
    const questionfile::Reading found = load(whole->bytes, size);
    if (found.has(questionfile::Damage::NotDatabase)) {
        m_foreign = true;
        return outcome(OpenResult::Outcome::Foreign);
    }
    const size_t end = found.end;
    if (size - end > (size_t{1} << 20) && size - end > end) {
        // Mostly bytes after the database (a file grown by something else, a sparse file): keep
        // only the database's bytes, read again, so that memory follows the database.
        for (int level = 1; level <= LevelCount; ++level)
            m_database.list(level).freeItems();
        Result<Image, int> again = ReadImage(m_ops, *m_file, end);
        if (!again) {
            m_file.reset();
            return outcome(OpenResult::Outcome::CannotOpen);
        }
        // The file's bytes read first go before the levels are read again.
        whole = std::move(again);
        load(whole->bytes, whole->size);
    }
    return reported(found, fileName);
}

OpenResult DatabaseFile::reported(const questionfile::Reading& reading,
                                  const std::string& fileName) {
    using questionfile::Damage;
    m_reading = reading;
    OpenResult r;
    r.fileName = fileName;
    // Only what loses or misplaces questions is damage here: a file that ends where a level
    // begins holds the levels before it whole, and the format reads the rest as empty.
    const bool cut = reading.has(Damage::EndsEarly) && reading.cut;
    m_damaged = cut || reading.has(Damage::PositionTable) || reading.has(Damage::BytesAfterEnd);
    if (!m_damaged)
        return r;
    r.outcome = OpenResult::Outcome::Damaged;
    if (cut) {
        r.damage = OpenResult::Damage::Cut;
    } else if (reading.has(Damage::PositionTable)) {
        r.damage = OpenResult::Damage::Table;
    } else {
        // What follows level IV is counted in the file, not in what was read of it: reading stops
        // at the most bytes a database can take.
        const size_t fileBytes =
            std::max<size_t>(reading.size, static_cast<size_t>(std::max(m_file->size(), 0LL)));
        r.damage = OpenResult::Damage::Trailing;
        r.extraBytes = fileBytes - reading.end;
    }
    return r;
}

void DatabaseFile::readBytes(std::shared_ptr<const unsigned char[]> image, size_t size) {
    close();
    m_reading = load(image, size);
    m_foreign = m_reading.has(questionfile::Damage::NotDatabase);
    m_damaged = !m_foreign && ((m_reading.has(questionfile::Damage::EndsEarly) && m_reading.cut) ||
                               m_reading.has(questionfile::Damage::PositionTable) ||
                               m_reading.has(questionfile::Damage::BytesAfterEnd));
    m_bytesRead = std::move(image);
}

long long DatabaseFile::tablePosition(int level) const {
    if (!m_bytesRead || m_reading.has(questionfile::Damage::NotDatabase) ||
        m_reading.size < DatabaseHeaderSize + 4 * static_cast<size_t>(level))
        return -1;
    return questionfile::tablePosition(m_bytesRead.get(), level - 1);
}

questionfile::Reading DatabaseFile::load(const std::shared_ptr<const unsigned char[]>& image,
                                         size_t size) {
    // The lists keep the bytes read: their texts point into them.
    ListsSink sink(m_database, image);
    return questionfile::read(image.get(), size, sink);
}

SaveResult DatabaseFile::save(unsigned consent, std::time_t asked) {
    if (!m_file) {
        SaveResult r;
        r.outcome = SaveResult::Outcome::Failed;
        r.reason = SaveResult::Reason::NoFile;
        r.fileName = m_openFailure.fileName;
        r.openErr = m_openFailure.err;
        r.openCreating = m_openFailure.creating;
        return r;
    }

    // Every level is written, also those nobody has looked at since the open: the database's
    // list() hands each over whole.
    // Check, size and plan every level first, so that the image is allocated once.
    std::array<LevelPlan, LevelCount + 1> plans;
    size_t blockBytes[LevelCount];
    size_t bytes = FirstBlockOffset;
    for (int level = 1; level <= LevelCount; ++level) {
        plans[level] = questionfile::planLevel(m_database.list(level).count(),
                                               Records(m_database.list(level)));
        if (plans[level].bytes == 0)
            return ListRefused(m_database.list(level), level, *m_file);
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
    // A file another program wrote since it was read (in place, ignoring the lock) is kept
    // beside the new one, under a name of its own, dated; so is a damaged file.
    std::string keepAs;
    bool writtenBehind = false;
    if (name == HeldFile::NameState::Held && m_stampKnown) {
        Stamp now;
        if (!stamp(now))
            return ReplaceFailed({HeldFile::Step::Write, errno}, *m_file);
        writtenBehind = !now.sameBytesAs(m_stampHeld);
    }
    if (writtenBehind) {
        keepAs = m_file->placeName() + KeptWrittenBehindInfix + dateStamp(asked);
        if (!(consent & ReplaceWritten)) {
            SaveResult r = Ask(SaveResult::Reason::WrittenBehind, ReplaceWritten, *m_file);
            r.keepAs = keepAs;
            return r;
        }
    } else if (m_damaged && name == HeldFile::NameState::Held) {
        keepAs = m_file->placeName() + KeptDamagedInfix + dateStamp(asked);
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
        out = questionfile::writeLevel(m_database.list(level).count(),
                                       Records(m_database.list(level)), plans[level], out, &writer);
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
    // The new file as it was written: what the next save compares with. A look that fails leaves
    // that save unable to tell, and it goes on as before.
    m_stampKnown = stamp(m_stampHeld);
    m_damaged = false;
    m_database.markAsSaved();
    m_foreign = false;
    return {};
}

void DatabaseFile::close() {
    // Nothing waiting first, so that emptying the lists reads nothing.
    m_unread = {};
    m_database.clear();
    m_opened = false;
    m_foreign = false;
    m_damaged = false;
    m_stampRead = {};
    m_file.reset();
    m_stampKnown = false;
    m_openFailure = {};
    m_reading = {};
    m_bytesRead.reset();
    m_image.reset();
    m_imageRoom = 0;
}
