// The record of unsaved changes: its bytes, reading it back, applying it to the lists, and the
// writer that keeps it beside the database while changes are unsaved.
#include "journal.h"

#include "checks.h"
#include "database.h"
#include "datestamp.h"
#include "failure.h"
#include "limits.h"
#include "validation.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kMagic[8] = {'K', 'V', 'I', 'Z', 'I', 'Z', 'M', '1'};
// kind, level, target, zero, index
constexpr size_t kPayloadHead = 8;
constexpr size_t kMaxText = 0xFFFF;
constexpr size_t kMaxPayload = kPayloadHead + RecordFields * (2 + kMaxText);
// The length before the payload and the checksum after it.
constexpr size_t kFrame = 8;
// The identity a save's mark carries after the payload's head.
constexpr size_t kIdentityBytes = 40;
// The kinds of the marks, beside those of the changes.
constexpr int kSavedMark = 7;
constexpr int kDroppedMark = 8;

constexpr std::array<uint32_t, 256> CrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = CrcTable();

// CRC-32 (the one of zip and PNG).
uint32_t Crc32(const char* data, size_t size) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
        c = kCrcTable[(c ^ static_cast<unsigned char>(data[i])) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void Put(std::string& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint64_t Get(const std::string& in, size_t at, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= uint64_t{static_cast<unsigned char>(in[at + static_cast<size_t>(i)])} << (8 * i);
    return v;
}

// How many texts a record of this kind carries; -1 for a kind that is none.
int TextCount(int kind) {
    switch (static_cast<ChangeKind>(kind)) {
    case ChangeKind::Add:
    case ChangeKind::Change:
        return RecordFields;
    case ChangeKind::SetCategory:
        return 1;
    case ChangeKind::Delete:
    case ChangeKind::DeleteAll:
    case ChangeKind::Move:
        return 0;
    }
    return -1;
}

bool ValidLevel(int level) {
    return level >= 1 && level <= LevelCount;
}

void PutIdentity(std::string& out, const FileIdentity& file) {
    Put(out, file.device, 8);
    Put(out, file.inode, 8);
    Put(out, static_cast<uint64_t>(file.size), 8);
    Put(out, static_cast<uint64_t>(file.modifiedSeconds), 8);
    Put(out, file.modifiedNanoseconds, 4);
}

FileIdentity GetIdentity(const std::string& in, size_t at) {
    FileIdentity file;
    file.device = Get(in, at, 8);
    file.inode = Get(in, at + 8, 8);
    file.size = static_cast<int64_t>(Get(in, at + 16, 8));
    file.modifiedSeconds = static_cast<int64_t>(Get(in, at + 24, 8));
    file.modifiedNanoseconds = static_cast<uint32_t>(Get(in, at + 32, 4));
    return file;
}

// A length, a payload and its checksum, as the writer frames every record.
std::string Framed(std::string payload) {
    std::string out;
    Put(out, payload.size(), 4);
    out += payload;
    Put(out, Crc32(out.data(), out.size()), 4);
    return out;
}

// The payload of a mark; false when it is not one this program writes.
bool DecodeMark(const std::string& in, size_t at, size_t size, journal::Reading::Mark& m) {
    if (size < kPayloadHead)
        return false;
    const int kind = static_cast<unsigned char>(in[at]);
    if (Get(in, at + 1, 7) != 0)
        return false;
    m.saved = kind == kSavedMark;
    if (!m.saved)
        return size == kPayloadHead;
    if (size != kPayloadHead + kIdentityBytes || Get(in, at + kPayloadHead + 36, 4) != 0)
        return false;
    m.file = GetIdentity(in, at + kPayloadHead);
    return true;
}

// The payload of a whole record; false when it is not one this program writes.
bool DecodePayload(const std::string& in, size_t at, size_t size, JournalRecord& r) {
    if (size < kPayloadHead)
        return false;
    const int kind = static_cast<unsigned char>(in[at]);
    const int texts = TextCount(kind);
    r.kind = static_cast<ChangeKind>(kind);
    r.level = static_cast<unsigned char>(in[at + 1]);
    r.target = static_cast<unsigned char>(in[at + 2]);
    const uint64_t index = Get(in, at + 4, 4);
    if (texts < 0 || !ValidLevel(r.level) || in[at + 3] != 0 || index > INT_MAX)
        return false;
    if (r.kind == ChangeKind::Move ? !ValidLevel(r.target) || r.target == r.level : r.target != 0)
        return false;
    r.index = static_cast<int>(index);
    size_t pos = at + kPayloadHead;
    const size_t end = at + size;
    r.texts.clear();
    for (int t = 0; t < texts; ++t) {
        if (end - pos < 2)
            return false;
        const size_t n = Get(in, pos, 2);
        pos += 2;
        if (end - pos < n)
            return false;
        r.texts.emplace_back(in, pos, n);
        pos += n;
    }
    return pos == end;
}

// What stands at pos: a whole record, checksum sound (a change, a mark, or something this program
// does not write), or bytes that are no whole record.
enum class Entry { Broken, Strange, Change, Mark };

Entry ReadEntry(const std::string& in, size_t pos, JournalRecord& record,
                journal::Reading::Mark& mark, size_t& next) {
    const size_t left = in.size() - pos;
    if (left < kFrame)
        return Entry::Broken;
    const size_t n = Get(in, pos, 4);
    if (n > kMaxPayload || left - kFrame < n ||
        Get(in, pos + 4 + n, 4) != Crc32(in.data() + pos, 4 + n))
        return Entry::Broken;
    next = pos + kFrame + n;
    const int kind = n > 0 ? static_cast<unsigned char>(in[pos + 4]) : 0;
    if (kind == kSavedMark || kind == kDroppedMark)
        return DecodeMark(in, pos + 4, n, mark) ? Entry::Mark : Entry::Strange;
    return DecodePayload(in, pos + 4, n, record) ? Entry::Change : Entry::Strange;
}

// Some whole record, its checksum sound, begins after from. The bytes are looked at only where a
// record's head could stand, so that only a few places cost a checksum.
bool WholeRecordAfter(const std::string& in, size_t from) {
    for (size_t q = from + 1; q + kFrame + kPayloadHead <= in.size(); ++q) {
        const size_t n = Get(in, q, 4);
        const int kind = static_cast<unsigned char>(in[q + 4]);
        if (n < kPayloadHead || n > kMaxPayload || in.size() - q - kFrame < n || kind < 1 ||
            kind > kDroppedMark || in[q + 7] != 0)
            continue;
        if (Get(in, q + 4 + n, 4) == Crc32(in.data() + q, 4 + n))
            return true;
    }
    return false;
}

// Why a record cannot be what a command wrote on the lists as the records before it left them
// (counts: the questions of each level by then); empty when it can.
std::string WhyRecordRefused(const JournalRecord& r,
                             const std::array<int, LevelCount + 1>& counts) {
    const int texts = TextCount(static_cast<int>(r.kind));
    if (texts < 0 || static_cast<int>(r.texts.size()) != texts || !ValidLevel(r.level) ||
        r.index < 0)
        return "nije izmena koju program zapisuje";
    const std::string level = levelNumeral(r.level);
    const int count = counts[static_cast<size_t>(r.level)];
    const auto missing = [&] {
        return "u nivou " + level + " nema pitanja broj " + std::to_string(r.index + 1);
    };
    const auto full = [](int l) {
        return std::string("nivo ") + levelNumeral(l) + " vec ima " +
               std::to_string(MaxQuestionsPerLevel) + " pitanja";
    };
    // The texts: those a new question's boxes take, or (a question changed, whose texts may
    // have come from the file) those the file holds; the required ones given.
    const auto whyTexts = [&](bool typed) -> std::string {
        for (size_t f = 0; f < r.texts.size(); ++f) {
            const int field = r.kind == ChangeKind::SetCategory ? RecordFields - 1 : int(f);
            const size_t most = typed ? maxEntryLength(field) : MaxTextBytes;
            if (r.texts[f].size() > most)
                return std::string("tekst \"") + fieldName(field) + "\" ima " +
                       std::to_string(r.texts[f].size()) + " znakova, a moze najvise " +
                       std::to_string(most);
        }
        if (r.kind == ChangeKind::Add || r.kind == ChangeKind::Change)
            for (int f = 0; f < RecordFields; ++f)
                if (isRequiredField(f) && r.texts[static_cast<size_t>(f)].empty())
                    return std::string("nedostaje obavezan tekst \"") + fieldName(f) + "\"";
        return {};
    };
    switch (r.kind) {
    case ChangeKind::Add:
        if (count >= MaxQuestionsPerLevel)
            return full(r.level);
        if (r.index != count)
            return "novo pitanje nije na kraju nivoa " + level;
        return whyTexts(true);
    case ChangeKind::Change:
    case ChangeKind::SetCategory:
        return r.index < count ? whyTexts(false) : missing();
    case ChangeKind::Delete:
        return r.index < count ? std::string() : missing();
    case ChangeKind::DeleteAll:
        return {};
    case ChangeKind::Move:
        if (r.index >= count)
            return missing();
        if (!ValidLevel(r.target) || r.target == r.level)
            return "pitanje se premesta u nivo koji ne postoji";
        if (counts[static_cast<size_t>(r.target)] >= MaxQuestionsPerLevel)
            return full(r.target);
        return {};
    }
    return "nije izmena koju program zapisuje";
}

} // namespace

FileIdentity FileIdentity::of(const struct stat& st) {
    FileIdentity id;
    id.device = static_cast<uint64_t>(st.st_dev);
    id.inode = static_cast<uint64_t>(st.st_ino);
    id.size = static_cast<int64_t>(st.st_size);
    id.modifiedSeconds = static_cast<int64_t>(st.st_mtim.tv_sec);
    id.modifiedNanoseconds = static_cast<uint32_t>(st.st_mtim.tv_nsec);
    return id;
}

namespace journal {

std::string encodeHeader(const FileIdentity& file, int64_t firstChange) {
    std::string out(kMagic, sizeof kMagic);
    PutIdentity(out, file);
    Put(out, 0, 4);
    Put(out, static_cast<uint64_t>(firstChange), 8);
    Put(out, 0, 4);
    Put(out, Crc32(out.data(), out.size()), 4);
    return out;
}

std::string encodeRecord(const JournalRecord& r) {
    std::string out;
    out.push_back(static_cast<char>(r.kind));
    out.push_back(static_cast<char>(r.level));
    out.push_back(static_cast<char>(r.target));
    out.push_back(0);
    Put(out, static_cast<uint32_t>(r.index), 4);
    for (const std::string& t : r.texts) {
        Put(out, t.size() > kMaxText ? kMaxText : t.size(), 2);
        out.append(t, 0, kMaxText);
    }
    return Framed(std::move(out));
}

std::string encodeSavedMark(const FileIdentity& file) {
    std::string out(1, static_cast<char>(kSavedMark));
    Put(out, 0, 7);
    PutIdentity(out, file);
    Put(out, 0, 4);
    return Framed(std::move(out));
}

std::string encodeDroppedMark() {
    std::string out(1, static_cast<char>(kDroppedMark));
    Put(out, 0, 7);
    return Framed(std::move(out));
}

Reading parse(const std::string& bytes) {
    Reading r;
    if (bytes.size() < HeaderSize) {
        // Cut before its header was whole: nothing was ever recorded in it. Anything else that
        // short is not a record of changes.
        const size_t magic = bytes.size() < sizeof kMagic ? bytes.size() : sizeof kMagic;
        r.state = bytes.compare(0, magic, kMagic, magic) == 0 ? Reading::State::Empty
                                                              : Reading::State::Unreadable;
        return r;
    }
    if (bytes.compare(0, sizeof kMagic, kMagic, sizeof kMagic) != 0 ||
        Get(bytes, 60, 4) != Crc32(bytes.data(), 60)) {
        r.state = Reading::State::Unreadable;
        return r;
    }
    r.file.device = Get(bytes, 8, 8);
    r.file.inode = Get(bytes, 16, 8);
    r.file.size = static_cast<int64_t>(Get(bytes, 24, 8));
    r.file.modifiedSeconds = static_cast<int64_t>(Get(bytes, 32, 8));
    r.file.modifiedNanoseconds = static_cast<uint32_t>(Get(bytes, 40, 4));
    r.firstChange = static_cast<int64_t>(Get(bytes, 48, 8));

    size_t pos = HeaderSize;
    r.wholeEnd = pos;
    while (pos < bytes.size()) {
        JournalRecord record;
        Reading::Mark mark;
        size_t next = pos;
        switch (ReadEntry(bytes, pos, record, mark, next)) {
        case Entry::Broken:
            // The one record a crash can cut is the last one, being appended: what is left of it
            // is shorter than a record can be, and no whole record follows it. Anything else is
            // damage, and nothing of it is to be applied without the user.
            if (bytes.size() - pos > kFrame + kMaxPayload || WholeRecordAfter(bytes, pos)) {
                r.state = Reading::State::Damaged;
                return r;
            }
            r.tornTail = true;
            r.state =
                r.records.empty() && r.marks.empty() ? Reading::State::Empty : Reading::State::Read;
            return r;
        case Entry::Strange:
            // Whole, and still not a record of this program: the file is not what it seems.
            r.state = Reading::State::Unreadable;
            r.records.clear();
            r.marks.clear();
            return r;
        case Entry::Change:
            r.records.push_back(std::move(record));
            break;
        case Entry::Mark:
            mark.before = r.records.size();
            r.marks.push_back(mark);
            break;
        }
        pos = next;
        r.wholeEnd = pos;
    }
    r.state = r.records.empty() && r.marks.empty() ? Reading::State::Empty : Reading::State::Read;
    return r;
}

Reading read(FileOps& ops, const std::string& path) {
    Reading r;
    // Without waiting: a pipe with no writer would hold the start for good.
    const int fd = retried([&] {
        return ops.open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0);
    });
    if (fd < 0) {
        r.state = errno == ENOENT ? Reading::State::Missing : Reading::State::Unreadable;
        return r;
    }
    struct stat st;
    std::string bytes;
    bool ok = ops.fstat(fd, &st) == 0;
    if (ok && !S_ISREG(st.st_mode))
        r.state = Reading::State::NotAFile;
    else if (ok && static_cast<uint64_t>(st.st_size) > MaxFileBytes)
        r.state = Reading::State::TooLarge;
    else if (ok) {
        bytes.resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        ok = readFromStart(ops, fd, bytes.data(), bytes.size(), done) == 0;
        bytes.resize(done);
    }
    ops.close(fd);
    if (!ok) {
        r.state = Reading::State::Unreadable;
        return r;
    }
    if (r.state != Reading::State::Missing)
        return r;
    return parse(bytes);
}

bool pendingFrom(const Reading& reading, const FileIdentity& now, size_t& first) {
    bool found = reading.file.sameAs(now);
    size_t base = 0;
    size_t dropped = 0;
    for (const Reading::Mark& m : reading.marks) {
        if (!m.saved)
            dropped = m.before;
        else if (m.file.sameAs(now)) {
            found = true;
            base = m.before;
        }
    }
    first = std::max(base, dropped);
    return found;
}

bool check(const Database& db, const std::vector<JournalRecord>& records, std::string* why) {
    // On the counts alone: where the records before each one leave the lists.
    std::array<int, LevelCount + 1> counts{};
    for (int level = 1; level <= LevelCount; ++level)
        counts[static_cast<size_t>(level)] = db.count(level);
    for (size_t i = 0; i < records.size(); ++i) {
        const JournalRecord& r = records[i];
        if (const std::string refused = WhyRecordRefused(r, counts); !refused.empty()) {
            if (why)
                *why = "izmena broj " + std::to_string(i + 1) + " od " +
                       std::to_string(records.size()) + " ne odgovara bazi: " + refused;
            return false;
        }
        int& count = counts[static_cast<size_t>(r.level)];
        switch (r.kind) {
        case ChangeKind::Add:
            ++count;
            break;
        case ChangeKind::Delete:
            --count;
            break;
        case ChangeKind::DeleteAll:
            count = 0;
            break;
        case ChangeKind::Move:
            --count;
            ++counts[static_cast<size_t>(r.target)];
            break;
        case ChangeKind::Change:
        case ChangeKind::SetCategory:
            break;
        }
    }
    return true;
}

bool apply(Database& db, const std::vector<JournalRecord>& records, std::string* why) {
    // Every record is checked first; only then is anything changed.
    if (!check(db, records, why))
        return false;

    for (const JournalRecord& r : records) {
        QuestionList& list = db.list(r.level);
        const auto& t = r.texts;
        switch (r.kind) {
        case ChangeKind::Add:
            list.addQuestion(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8]);
            break;
        case ChangeKind::Change: {
            Question* p = list.at(r.index);
            for (int f = 0; f < Question::FieldCount; ++f)
                p->field(f) = t[static_cast<size_t>(f)];
            break;
        }
        case ChangeKind::SetCategory:
            list.at(r.index)->Kategorija = t[0];
            break;
        case ChangeKind::Delete:
            list.deleteQuestion(list.at(r.index));
            break;
        case ChangeKind::DeleteAll:
            list.clearAll();
            break;
        case ChangeKind::Move: {
            Question* p = list.at(r.index);
            db.list(r.target).addQuestion(p->Pitanje, p->Odgovor, p->Netacno1, p->Netacno2,
                                          p->Netacno3, p->Netacno4, p->Netacno5, p->Netacno6,
                                          p->Kategorija);
            list.deleteQuestion(p);
            break;
        }
        }
    }
    return true;
}

std::string shownTime(int64_t secondsSinceEpoch) {
    const time_t when = static_cast<time_t>(secondsSinceEpoch);
    struct tm local;
    localtime_r(&when, &local);
    char buf[40];
    strftime(buf, sizeof buf, "%d.%m.%Y. %H:%M:%S", &local);
    return buf;
}

} // namespace journal

ChangeJournal::ChangeJournal(Database& db, FileOps& ops) : m_db(db), m_ops(ops) {}

ChangeJournal::~ChangeJournal() {
    closeFile();
}

std::string ChangeJournal::path() const {
    return m_db.file() ? pathFor(m_db.file()->fileName()) : std::string();
}

void ChangeJournal::aboutToChange(const ChangeNote& note) {
    if (m_failed || !m_db.file())
        return;
    JournalRecord r;
    r.kind = note.kind;
    r.level = m_db.levelOf(note.list);
    r.index = note.index;
    if (r.level == 0)
        return; // not a list of this database
    switch (note.kind) {
    case ChangeKind::Add:
    case ChangeKind::Change:
        for (int f = 0; f < Question::FieldCount; ++f)
            r.texts.push_back(note.question->field(f).str());
        break;
    case ChangeKind::SetCategory:
        r.texts.push_back(note.category->str());
        break;
    case ChangeKind::Move:
        r.target = m_db.levelOf(note.target);
        break;
    case ChangeKind::Delete:
    case ChangeKind::DeleteAll:
        break;
    }
    std::string bytes = journal::encodeRecord(r);
    const bool first = m_fd < 0;
    if (first) {
        struct stat st;
        if (m_ops.fstat(m_db.file()->descriptor(), &st) != 0) {
            fail(errno);
            return;
        }
        m_path = path();
        m_end = 0;
        m_fd = retried([&] {
            return m_ops.open(m_path.c_str(),
                              O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
        });
        if (m_fd < 0) {
            fail(errno);
            return;
        }
        bytes = journal::encodeHeader(FileIdentity::of(st), time(nullptr)) + bytes;
    }
    write(bytes, first);
}

void ChangeJournal::aboutToReplace(const struct stat& newFile) {
    // Written only into a record that is being written: one that failed has told the user so.
    if (m_fd >= 0)
        write(journal::encodeSavedMark(FileIdentity::of(newFile)), false);
}

bool ChangeJournal::write(const std::string& bytes, bool first) {
    // A record larger than a start reads is never written: the user is told to save instead.
    if (m_end + bytes.size() > journal::MaxFileBytes) {
        fail(EFBIG);
        return false;
    }
    if (const int err = writeAll(m_ops, m_fd, bytes.data(), bytes.size(), m_end)) {
        fail(err);
        return false;
    }
    if (retried([&] { return m_ops.fdatasync(m_fd); }) != 0) {
        fail(errno);
        return false;
    }
    // The record's name must outlive a power cut as well as its bytes.
    if (first)
        syncDirectoryOf(m_ops, m_path);
    m_end += bytes.size();
    return true;
}

void ChangeJournal::fail(int err) {
    const int cause = err;
    if (m_fd >= 0) {
        if (m_end == 0) {
            // Not one record was written: there is nothing to keep.
            closeFile();
            retried([&] { return m_ops.unlink(m_path.c_str()); });
        } else {
            // What was recorded before stays, whole: the part of the record that failed goes.
            retried([&] { return m_ops.ftruncate(m_fd, static_cast<off_t>(m_end)); });
            retried([&] { return m_ops.fdatasync(m_fd); });
            closeFile();
        }
    }
    m_failed = true;
    const std::string name = m_path.empty() ? path() : m_path;
    m_failure = Notice::error("Izmene ne mogu da se zapisu u datoteku " + name + ": " +
                              whyFileFailed(cause, name) +
                              ". Ako program bude prekinut pre cuvanja, izmene napravljene od sada "
                              "nece moci da se vrate. Sacuvajte bazu cim to bude moguce.");
}

bool ChangeJournal::takeFailure(Notice& notice) {
    if (m_failure.isEmpty())
        return false;
    notice = std::move(m_failure);
    m_failure = {};
    return true;
}

void ChangeJournal::closeFile() {
    if (m_fd >= 0)
        m_ops.close(m_fd);
    m_fd = -1;
}

bool ChangeJournal::appendMark(const std::string& bytes) {
    if (m_fd < 0)
        m_fd = retried([&] {
            return m_ops.open(m_path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0);
        });
    if (m_fd < 0)
        return false;
    const bool written = writeAll(m_ops, m_fd, bytes.data(), bytes.size(), m_end) == 0 &&
                         retried([&] {
                             return m_ops.ftruncate(m_fd, static_cast<off_t>(m_end + bytes.size()));
                         }) == 0 &&
                         retried([&] { return m_ops.fdatasync(m_fd); }) == 0;
    if (written)
        m_end += bytes.size();
    return written;
}

bool ChangeJournal::discard(Notice* notice) {
    bool removed = true;
    if (!m_path.empty()) {
        if (retried([&] { return m_ops.unlink(m_path.c_str()); }) == 0 || errno == ENOENT) {
            // Dropped or saved changes must not come back after a power cut.
            syncDirectoryOf(m_ops, m_path);
        } else {
            // The folder keeps it (it cannot be written): the record says itself that its changes
            // are gone, so that no start offers them back.
            const int err = errno;
            removed = false;
            const std::string why = whyFileFailed(err, m_path);
            const bool marked = appendMark(journal::encodeDroppedMark());
            if (notice)
                *notice = Notice::warning(
                    "Zapis nesacuvanih izmena " + m_path + " ne moze da se obrise: " + why + "." +
                    (marked ? " U njemu je zabelezeno da su izmene odbacene, pa ih program "
                              "nece ponuditi pri sledecem pokretanju."
                            : " Program ce pri sledecem pokretanju ponuditi da vrati odbacene "
                              "izmene; odgovorite tada Ne ili obrisite tu datoteku."));
        }
    }
    closeFile();
    m_path.clear();
    m_end = 0;
    m_failed = false;
    m_failure = {};
    return removed;
}

void ChangeJournal::release() {
    closeFile();
    m_path.clear();
    m_end = 0;
    m_failed = false;
    m_failure = {};
}

std::string ChangeJournal::setAside(const std::string& path) {
    const std::string stamp = path + "-" + dateStamp();
    for (int n = 1; n < 100; ++n) {
        const std::string aside = n == 1 ? stamp : stamp + "-" + std::to_string(n);
        // A second link, then the first goes: an aside name already there is never replaced.
        if (retried([&] { return m_ops.link(path.c_str(), aside.c_str()); }) == 0) {
            retried([&] { return m_ops.unlink(path.c_str()); });
            syncDirectoryOf(m_ops, path);
            return aside;
        }
        if (errno == EEXIST)
            continue;
        // A file system without hard links (FAT on a memory stick): a rename, to a name that is
        // free (nobody else writes here while the database is held).
        struct stat st;
        if (::lstat(aside.c_str(), &st) == 0)
            continue;
        if (retried([&] { return m_ops.rename(path.c_str(), aside.c_str()); }) == 0) {
            syncDirectoryOf(m_ops, path);
            return aside;
        }
        break;
    }
    return {};
}

ChangeJournal::Found ChangeJournal::find() {
    Found found;
    if (!m_db.file())
        return found;
    const std::string p = path();
    found.reading = journal::read(m_ops, p);
    const auto keptAside = [&](const std::string& why) {
        const std::string aside = setAside(p);
        found.what = Found::What::SetAside;
        found.notice =
            Notice::warning(why + (aside.empty() ? " Zapis izmena je ostao u datoteci " + p + "."
                                                 : " Zapis izmena je sacuvan kao " + aside + "."));
    };
    const std::string unreadable = "Pronadjen je zapis nesacuvanih izmena (" + p + ") koji ";
    const std::string from =
        "Pronadjene su nesacuvane izmene od " + journal::shownTime(found.reading.firstChange);
    journal::Reading& reading = found.reading;
    switch (reading.state) {
    case journal::Reading::State::Missing:
        break;
    case journal::Reading::State::Empty:
        // Cut before its first record was whole: no command had taken effect.
        retried([&] { return m_ops.unlink(p.c_str()); });
        break;
    case journal::Reading::State::Unreadable:
        keptAside(unreadable + "ne moze da se procita, pa izmene nisu vracene.");
        break;
    case journal::Reading::State::NotAFile:
        keptAside(unreadable + "nije obicna datoteka, pa nije ni citan.");
        break;
    case journal::Reading::State::TooLarge:
        keptAside(unreadable + "je veci od " + std::to_string(journal::MaxFileBytes >> 20) +
                  " MB, koliko zapis izmena ovog programa najvise ima, pa nije ni citan.");
        break;
    case journal::Reading::State::Damaged:
        keptAside(from + ", ali je njihov zapis ostecen: posle " +
                  std::to_string(reading.records.size()) +
                  " ispravnih izmena dolazi jedna koja ne moze da se procita, a iza nje jos "
                  "izmena. Nijedna izmena nije vracena.");
        break;
    case journal::Reading::State::Read: {
        struct stat st;
        size_t first = 0;
        const bool ofThisFile = m_ops.fstat(m_db.file()->descriptor(), &st) == 0 &&
                                journal::pendingFrom(reading, FileIdentity::of(st), first);
        if (!ofThisFile)
            journal::pendingFrom(reading, FileIdentity{}, first);
        // Changes that a save put in the file (a kill before the record went) or that the user
        // dropped are not offered again, and the record goes without a word.
        const bool nothingLeft = first == reading.records.size();
        if (nothingLeft) {
            retried([&] { return m_ops.unlink(p.c_str()); });
            break;
        }
        if (!ofThisFile) {
            keptAside(from + ", ali datoteka " + m_db.file()->fileName() +
                      " je od tada promenjena ili zamenjena, pa izmene nisu vracene.");
            break;
        }
        reading.records.erase(reading.records.begin(),
                              reading.records.begin() + static_cast<std::ptrdiff_t>(first));
        // Checked before the user is asked: a Yes must bring back what it offers, whole.
        if (std::string why; !journal::check(m_db, reading.records, &why)) {
            keptAside(from + ", ali ne mogu da se vrate: " + why +
                      ". Nijedna izmena nije vracena.");
            break;
        }
        found.what = Found::What::Belongs;
        // Ours from now on: a No removes it (discard), a Yes goes on writing it (restore).
        m_path = p;
        m_end = reading.wholeEnd;
        found.notice = Notice::question(from + ". Da li zelite da ih vratite?");
        break;
    }
    }
    return found;
}

bool ChangeJournal::restore(const journal::Reading& reading, Notice& notice) {
    const std::string p = path();
    std::string why;
    if (!journal::apply(m_db, reading.records, &why)) {
        const std::string aside = setAside(p);
        notice = Notice::warning("Nesacuvane izmene ne mogu da se vrate: " + why + "." +
                                 (aside.empty() ? " Zapis izmena je ostao u datoteci " + p + "."
                                                : " Zapis izmena je sacuvan kao " + aside + "."));
        return false;
    }
    m_db.setModified(true);
    // The same record goes on: a torn last record is cut off first, so that what follows it is
    // read back.
    closeFile();
    m_path = p;
    m_failed = false;
    m_fd = retried([&] { return m_ops.open(p.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0); });
    if (m_fd < 0) {
        fail(errno);
        return true;
    }
    m_end = reading.wholeEnd;
    if (reading.tornTail &&
        (retried([&] { return m_ops.ftruncate(m_fd, static_cast<off_t>(m_end)); }) != 0 ||
         retried([&] { return m_ops.fdatasync(m_fd); }) != 0))
        fail(errno);
    return true;
}
