// The record of unsaved changes as bytes: its header, its records and marks, reading it back.
#include "journalfile.h"

#include "heldfile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <fcntl.h>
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
constexpr int kLastKind = static_cast<int>(RecordKind::RestoreFromParts);
// The most questions one LevelPart holds: with the longest texts the file takes, well inside a
// payload.
constexpr size_t kPartQuestions = 250;
static_assert(kPayloadHead + kPartQuestions * RecordFields * (2 + MaxTextBytes) <= kMaxPayload);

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
    switch (static_cast<RecordKind>(kind)) {
    case RecordKind::Add:
    case RecordKind::Change:
    case RecordKind::Insert:
    case RecordKind::Rewrite:
        return RecordFields;
    case RecordKind::SetCategory:
        return 1;
    case RecordKind::Delete:
    case RecordKind::DeleteAll:
    case RecordKind::Move:
    case RecordKind::MoveBack:
    case RecordKind::RestoreLevel:
    case RecordKind::RestoreFromParts:
        return 0;
    case RecordKind::LevelPart:
        break;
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
    const bool part = kind == static_cast<int>(RecordKind::LevelPart);
    const int texts = part ? 0 : TextCount(kind);
    r.kind = static_cast<RecordKind>(kind);
    r.level = static_cast<unsigned char>(in[at + 1]);
    r.target = static_cast<unsigned char>(in[at + 2]);
    const uint64_t index = Get(in, at + 4, 4);
    if (texts < 0 || !ValidLevel(r.level) || in[at + 3] != 0 || index > INT_MAX)
        return false;
    const bool moves = r.kind == RecordKind::Move || r.kind == RecordKind::MoveBack;
    if (moves ? !ValidLevel(r.target) || r.target == r.level : r.target != 0)
        return false;
    r.index = static_cast<int>(index);
    size_t pos = at + kPayloadHead;
    const size_t end = at + size;
    r.texts.clear();
    // A part's texts run to the end of its payload, nine a question, at least one question.
    for (int t = 0; part ? pos < end : t < texts; ++t) {
        if (end - pos < 2)
            return false;
        const size_t n = Get(in, pos, 2);
        pos += 2;
        if (end - pos < n)
            return false;
        r.texts.emplace_back(in, pos, n);
        pos += n;
    }
    if (part && (r.texts.empty() || r.texts.size() % RecordFields != 0))
        return false;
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
            kind > kLastKind || in[q + 7] != 0)
            continue;
        if (Get(in, q + 4 + n, 4) == Crc32(in.data() + q, 4 + n))
            return true;
    }
    return false;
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

int textCount(int kind) {
    return TextCount(kind);
}

std::vector<JournalRecord> levelRecords(int level, const std::vector<std::string>& texts) {
    std::vector<JournalRecord> out;
    const size_t questions = texts.size() / RecordFields;
    for (size_t first = 0; first < questions; first += kPartQuestions) {
        JournalRecord part;
        part.kind = RecordKind::LevelPart;
        part.level = level;
        part.index = static_cast<int>(first);
        const size_t end = std::min(questions, first + kPartQuestions) * RecordFields;
        part.texts.assign(texts.begin() + static_cast<std::ptrdiff_t>(first * RecordFields),
                          texts.begin() + static_cast<std::ptrdiff_t>(end));
        out.push_back(std::move(part));
    }
    JournalRecord last;
    last.kind = RecordKind::RestoreFromParts;
    last.level = level;
    last.index = static_cast<int>(questions);
    out.push_back(std::move(last));
    return out;
}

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

} // namespace journal
