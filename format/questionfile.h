#pragma once
// The layout of the question file, pitanja_user.dat, in bytes: the header, the position table, the
// level blocks and their records, and the routines that read and write them. Nothing here knows
// what a question is: a record is nine texts, each a length byte followed by that many bytes, and
// the reader yields where each record's nine length bytes stand, so that whoever holds the bytes
// can point into them instead of copying. The writer takes records as nine byte views and copies
// the runs of records that still stand in the bytes read, one after another, whole.
//
// The file: the 37-byte header; four 32-bit little-endian positions, where each level's block
// begins; then the four blocks, each a 16-bit little-endian count followed by that many records.
// Readers other than this program read the blocks one after the other; the positions are written
// right but trusted only when they agree with the blocks.
#include "fileops.h"
#include "piece.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The 37 bytes that begin every database file.
inline constexpr char DatabaseHeader[] = "Lumora Kvizomat USER baza pitanja    ";
inline constexpr size_t DatabaseHeaderSize = 37;
static_assert(sizeof(DatabaseHeader) == DatabaseHeaderSize + 1);

inline constexpr int LevelCount = 4;
// The texts of a record.
inline constexpr int RecordFields = 9;
// The most bytes a text can have (its length is one byte).
inline constexpr size_t MaxTextBytes = 255;
// The most records of one level (the count is 16 bits).
inline constexpr int MaxQuestionsPerLevel = 65535;

inline constexpr size_t PositionTableSize = 4 * LevelCount;
// Where the first level block begins: the header, then the position table.
inline constexpr size_t FirstBlockOffset = DatabaseHeaderSize + PositionTableSize;
// The most bytes a record can take: nine texts of 255 bytes and their lengths.
inline constexpr size_t LongestRecord = RecordFields * (1 + MaxTextBytes);
// The largest file the format can describe. Bytes past it can only be trailing junk.
inline constexpr size_t MaxFileBytes =
    FirstBlockOffset + LevelCount * (2 + static_cast<size_t>(MaxQuestionsPerLevel) * LongestRecord);

namespace questionfile {

// ---- Reading ------------------------------------------------------------------------------------

// The bytes begin with the header.
bool hasHeader(const unsigned char* data, size_t size);

// The count of the block at pos (two bytes must be there).
inline unsigned blockCount(const unsigned char* data, size_t pos) {
    return data[pos] | (data[pos + 1] << 8);
}

// The places of the nine length bytes of a record that is there whole; returns where it ends.
inline const unsigned char* wholeRecord(const unsigned char* record, const unsigned char** at) {
    for (int f = 0; f < RecordFields; ++f) {
        at[f] = record;
        record += 1 + size_t{*record};
    }
    return record;
}

// Finds the record at pos, which must end by limit, as the places of its nine length bytes and
// moves pos past it; false when the bytes end inside it (pos is then undefined). Each length byte
// says where the next one is, so a record is a chain of nine reads.
inline bool readRecord(const unsigned char* data, size_t& pos, size_t limit,
                       const unsigned char** at) {
    if (limit - pos >= LongestRecord) {
        // The whole record is there whatever its lengths say: nothing to check.
        pos = static_cast<size_t>(wholeRecord(data + pos, at) - data);
        return true;
    }
    for (int f = 0; f < RecordFields; ++f) {
        if (pos >= limit || limit - pos - 1 < data[pos])
            return false;
        at[f] = data + pos;
        pos += 1 + size_t{data[pos]};
    }
    return true;
}

// The most records the bytes [pos, end) can hold: each takes nine bytes at least, so a damaged
// count never makes a reader reserve more than the bytes can hold.
inline size_t recordsThatFit(size_t pos, size_t end) {
    return end > pos ? (end - pos) / RecordFields : 0;
}

// A level block's place in the bytes: its count at begin, its records up to end (exactly to end
// when exact), and its count.
struct BlockPlace {
    size_t begin = 0;
    size_t end = 0;
    bool exact = false;
    unsigned count = 0;
};

// The places the position table gives the four blocks, when it can be right: the first block
// right after the table, each later one after the one before it, every count's bytes there and
// every block able to hold its count. False otherwise. Only reading the records (readSideBySide)
// tells whether the table agrees with the blocks.
bool placesFromTable(const unsigned char* data, size_t size, BlockPlace (&places)[LevelCount]);
// The same in two steps, for a reader that does not hold the whole file: the places the table
// (in head, the file's first FirstBlockOffset bytes) gives the blocks of a file of size bytes,
// without their counts; then, with each block's count filled in from its first two bytes, whether
// every block can hold its count and no exact block is longer than its count of records can be.
// Every reader that trusts the table goes through countsFit: a block it lets through is read
// by its records, and a level of no records has no records to tell it is too long.
bool placesFromHead(const unsigned char* head, size_t size, BlockPlace (&places)[LevelCount]);
bool countsFit(const BlockPlace (&places)[LevelCount]);

// Reads n blocks side by side, one record of every block in turn: the blocks' chains of length
// bytes are independent of each other, so the processor follows them at the same time. Calls
// emit(k, at) for each record of block k, at the places of its nine length bytes. False as soon
// as a record is cut by its block's end, or a block with exact set does not end exactly at its
// end; the records emitted until then must then be dropped by the caller. A block without exact
// set has its end moved to where its records ended. Allocates nothing.
template <class Emit>
bool readSideBySide(const unsigned char* data, BlockPlace* places, int n, Emit&& emit) {
    constexpr int kMost = LevelCount;
    size_t pos[kMost];
    unsigned left[kMost];
    if (n > kMost)
        return false;
    for (int k = 0; k < n; ++k) {
        pos[k] = places[k].begin + 2;
        left[k] = places[k].count;
    }
    for (bool more = true; more;) {
        more = false;
        for (int k = 0; k < n; ++k) {
            if (left[k] == 0)
                continue;
            const unsigned char* at[RecordFields];
            if (!readRecord(data, pos[k], places[k].end, at))
                return false;
            emit(k, at);
            more |= --left[k] > 0;
        }
    }
    for (int k = 0; k < n; ++k)
        if (places[k].exact && pos[k] != places[k].end)
            return false;
    for (int k = 0; k < n; ++k)
        places[k].end = pos[k];
    return true;
}

// ---- The reader ---------------------------------------------------------------------------------
//
// Every program that reads the file (the editor, the checker, the tool) reads it through read()
// below, or, for a file whose table is right, through placeByTable() and readRecords(), which find
// the same: where each level's records are, and what is wrong with the bytes, in one vocabulary.
// Each caller says the damage in its own words.

// What can be wrong with the bytes.
enum class Damage : unsigned {
    NotDatabase = 1u << 0,   // empty, or not beginning with the header: nothing else is read
    EndsEarly = 1u << 1,     // the bytes end before level IV's block does (where: Reading::endsIn)
    PositionTable = 1u << 2, // the table gives another place for a level than where its block
                             // begins, or is not there whole
    BytesAfterEnd = 1u << 3, // bytes after level IV's block, which no reader reads
};

// What a reader found.
struct Reading {
    size_t size = 0;
    unsigned damage = 0; // Damage flags
    bool has(Damage d) const { return (damage & static_cast<unsigned>(d)) != 0; }
    // With EndsEarly: the level (1..4) in whose block, or before whose count, the bytes end; 0
    // when they end inside the position table. cut: they end inside that level's block (a count
    // of which only one byte is there, or a record), whose whole records are kept, rather than
    // before it (no byte of its count is there: the level and those after it are empty, which is
    // how the format lets a file that ends early be read).
    int endsIn = 0;
    bool cut = false;
    // With a cut: where the last whole record of the cut level ends (where its records would
    // begin when it has none).
    size_t readable = 0;
    // Where each block's count begins, the blocks read one after the other; size for a block the
    // bytes end before.
    size_t blockBegin[LevelCount] = {};
    // The count each block gives (0 when the two bytes are not there), and how many of its
    // records are there whole.
    unsigned announced[LevelCount] = {};
    unsigned records[LevelCount] = {};
    // Where level IV's block ends (size with a cut): what follows is not read.
    size_t end = 0;
};

// The position of level k (0..3) as the table gives it (the table must be there).
int32_t tablePosition(const unsigned char* data, int k);

// Reads a whole file's bytes, level by level, and hands the records to sink:
//   sink.room(k, most)  level k (0..3) will get at most `most` records;
//   sink.record(k, at)  the next record of level k, at the places of its nine length bytes;
//   sink.drop()         every record handed on so far is to be forgotten, rooms and all.
// The blocks are read where the position table says they begin, side by side, and taken only when
// every block holds exactly its count of whole records there, which is what reading them one after
// the other finds; otherwise (a wrong table, a damaged file) the sink is told to drop them and the
// blocks are read one after the other. Either way the sink ends up with the same records.
template <class Sink> Reading read(const unsigned char* data, size_t size, Sink& sink) {
    Reading r;
    r.size = size;
    if (!hasHeader(data, size)) {
        r.damage = static_cast<unsigned>(Damage::NotDatabase);
        return r;
    }
    const auto mark = [&r](Damage d) { r.damage |= static_cast<unsigned>(d); };
    if (BlockPlace places[LevelCount]; placesFromTable(data, size, places)) {
        for (int k = 0; k < LevelCount; ++k)
            sink.room(k, places[k].count);
        if (readSideBySide(
                data, places, LevelCount,
                [&sink](int k, const unsigned char* const* at) { sink.record(k, at); })) {
            for (int k = 0; k < LevelCount; ++k) {
                r.blockBegin[k] = places[k].begin;
                r.announced[k] = r.records[k] = places[k].count;
            }
            r.end = places[LevelCount - 1].end;
            if (r.end < size)
                mark(Damage::BytesAfterEnd);
            return r;
        }
        sink.drop();
    }

    if (size < FirstBlockOffset) {
        // A table not there whole cannot say where the blocks are.
        mark(Damage::EndsEarly);
        mark(Damage::PositionTable);
        for (size_t& begin : r.blockBegin)
            begin = size;
        r.end = size;
        return r;
    }
    size_t pos = FirstBlockOffset;
    for (int k = 0; k < LevelCount && !r.cut; ++k) {
        r.blockBegin[k] = pos;
        const size_t left = size - pos;
        if (left == 0) {
            if (!r.has(Damage::EndsEarly)) {
                mark(Damage::EndsEarly);
                r.endsIn = k + 1;
            }
            continue;
        }
        size_t p = pos + 2;
        if (left == 1) {
            p = size;
            r.cut = true;
        } else {
            const unsigned count = blockCount(data, pos);
            r.announced[k] = count;
            // Every record takes nine bytes at least: a damaged count makes no room for more.
            sink.room(k, std::min<size_t>(count, recordsThatFit(p, size)));
            for (unsigned n = 0; n < count; ++n) {
                const unsigned char* at[RecordFields];
                size_t next = p;
                if (!readRecord(data, next, size, at)) {
                    r.cut = true;
                    break;
                }
                sink.record(k, at);
                ++r.records[k];
                p = next;
            }
        }
        if (r.cut) {
            mark(Damage::EndsEarly);
            r.endsIn = k + 1;
            r.readable = p;
            for (int j = k + 1; j < LevelCount; ++j)
                r.blockBegin[j] = size;
            pos = size;
            break;
        }
        pos = p;
    }
    r.end = pos;
    if (r.cut)
        return r;
    for (int k = 0; k < LevelCount; ++k)
        if (tablePosition(data, k) != static_cast<int64_t>(r.blockBegin[k]))
            mark(Damage::PositionTable);
    if (r.end < size)
        mark(Damage::BytesAfterEnd);
    return r;
}

// Reads the records of one block whose bytes after its count are [data, data + size): true when
// they are exactly count whole records, each handed to emit(i, at) in turn (emit may have been
// called for some when false).
template <class Emit>
bool readRecords(const unsigned char* data, size_t size, unsigned count, Emit&& emit) {
    size_t pos = 0;
    for (unsigned n = 0; n < count; ++n) {
        const unsigned char* at[RecordFields];
        if (!readRecord(data, pos, size, at))
            return false;
        emit(n, at);
    }
    return pos == size;
}

// read() for a file held open as fd, of size bytes, without holding its bytes, for a program that
// wants one level at once and the others later: true when read() would take the table (the
// places it gives can be right, and every level from `from` (1..4) on holds exactly its count of
// whole records where it says), with the four blocks' places; the bytes after level IV are not
// read. The levels before `from` are only placed: reading their records with readRecords() tells
// whether they are whole. False for anything else (a foreign, damaged or short file, a wrong
// table, a read that failed), which read() of the whole bytes then sorts out.
bool placeByTable(FileOps& ops, int fd, size_t size, int from, BlockPlace (&places)[LevelCount]);

// ---- Writing ------------------------------------------------------------------------------------

// A record as the writer sees it: its nine texts, and for each text that stands in bytes read from
// a file, just after its length byte, the place of that length byte (null otherwise).
struct RecordView {
    std::string_view text[RecordFields];
    const unsigned char* stored[RecordFields] = {};
};

// How a level block is to be written: its size, and the runs of whole records that stand in the
// bytes read just as they are to be written (each text after its length byte, one after another).
// One pass over the records finds both; the runs are then copied whole, without a look at their
// texts.
struct LevelPlan {
    size_t bytes = 0; // 0: the format cannot hold the level (over 65,535 records, or a text over
                      // 255 bytes)
    struct Run {
        int first; // the records [first, last)
        int last;
        const char* begin; // their bytes
        const char* end;
    };
    std::vector<Run> runs;
};

// Plans the block of count records; record(i, view) fills in the view of record i.
template <class Records> LevelPlan planLevel(int count, Records&& record) {
    LevelPlan plan;
    if (count > MaxQuestionsPerLevel)
        return plan;
    size_t bytes = 2;
    for (int i = 0; i < count; ++i) {
        RecordView r;
        record(i, r);
        bool asRead = true;
        const unsigned char* next = nullptr; // where the next length byte stands if still as read
        for (int f = 0; f < RecordFields; ++f) {
            const size_t n = r.text[f].size();
            if (n > MaxTextBytes)
                return LevelPlan{};
            bytes += 1 + n;
            const unsigned char* at = r.stored[f];
            if (asRead && at && (f == 0 || at == next))
                next = at + 1 + n;
            else
                asRead = false;
        }
        if (!asRead)
            continue;
        const char* begin = reinterpret_cast<const char*>(r.stored[0]);
        const char* end = reinterpret_cast<const char*>(next);
        if (!plan.runs.empty() && plan.runs.back().last == i && plan.runs.back().end == begin) {
            plan.runs.back().last = i + 1;
            plan.runs.back().end = end;
        } else {
            plan.runs.push_back({i, i + 1, begin, end});
        }
    }
    plan.bytes = bytes;
    return plan;
}

// The bytes of a file to be written: what has to be made goes into an image in memory, and runs
// of records that stand in the bytes read just as they are to be written, when they are long
// enough to be worth a write of their own, are written from there, not copied first. The file is
// then the pieces in order.
class ImageWriter {
public:
    // Runs of at least this many bytes are written from where they stand.
    static constexpr size_t GatherFrom = size_t{64} << 10;

    // The bytes of a level that will be written from where they stand, not from the image.
    static size_t gathered(const LevelPlan& plan) {
        size_t bytes = 0;
        for (const LevelPlan::Run& run : plan.runs)
            if (static_cast<size_t>(run.end - run.begin) >= GatherFrom)
                bytes += static_cast<size_t>(run.end - run.begin);
        return bytes;
    }

    // image has room for the file's bytes less those gathered.
    explicit ImageWriter(char* image) : m_out(image), m_made(image) {}

    char*& out() { return m_out; }
    // A run taken as it stands.
    void gather(const char* begin, const char* end) {
        made();
        m_pieces.push_back({begin, static_cast<size_t>(end - begin)});
    }
    // The pieces, once everything is written.
    const std::vector<Piece>& pieces() {
        made();
        return m_pieces;
    }

private:
    void made() {
        if (m_out != m_made)
            m_pieces.push_back({m_made, static_cast<size_t>(m_out - m_made)});
        m_made = m_out;
    }
    char* m_out;
    char* m_made; // where the image's bytes not yet in a piece begin
    std::vector<Piece> m_pieces;
};

// Writes a block as planned at out, which has room for plan.bytes; returns the end. With a
// writer, the long runs are gathered instead (out is then the writer's, and has room for the
// rest).
template <class Records>
char* writeLevel(int count, Records&& record, const LevelPlan& plan, char* out,
                 ImageWriter* writer = nullptr) {
    const auto writeRecord = [&](int i) {
        RecordView r;
        record(i, r);
        for (int f = 0; f < RecordFields; ++f) {
            *out++ = static_cast<char>(r.text[f].size());
            out = std::copy(r.text[f].begin(), r.text[f].end(), out);
        }
    };
    *out++ = static_cast<char>(count & 0xFF);
    *out++ = static_cast<char>((count >> 8) & 0xFF);
    int i = 0;
    for (const LevelPlan::Run& run : plan.runs) {
        for (; i < run.first; ++i)
            writeRecord(i);
        if (writer && static_cast<size_t>(run.end - run.begin) >= ImageWriter::GatherFrom) {
            writer->out() = out;
            writer->gather(run.begin, run.end);
        } else {
            out = std::copy(run.begin, run.end, out);
        }
        i = run.last;
    }
    for (; i < count; ++i)
        writeRecord(i);
    return out;
}

// Writes the header and the position table for blocks of the given sizes at out (room for
// FirstBlockOffset bytes); returns the end.
char* writeHead(const size_t (&blockBytes)[LevelCount], char* out);

} // namespace questionfile
