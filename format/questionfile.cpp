#include "questionfile.h"

#include "heldfile.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <sys/mman.h>

namespace questionfile {

bool hasHeader(const unsigned char* data, size_t size) {
    return size >= DatabaseHeaderSize && std::memcmp(data, DatabaseHeader, DatabaseHeaderSize) == 0;
}

namespace {

// Each byte is widened before its shift, since a top byte of 128 or more shifted by 24 would not
// fit an int.
uint32_t le32(const unsigned char* b) {
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
           static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

} // namespace

bool placesFromHead(const unsigned char* head, size_t size, BlockPlace (&places)[LevelCount]) {
    if (size < FirstBlockOffset + 2 * LevelCount)
        return false;
    for (int k = 0; k < LevelCount; ++k) {
        const auto position =
            static_cast<int32_t>(le32(head + DatabaseHeaderSize + 4 * static_cast<size_t>(k)));
        // Each block needs at least its two count bytes, so with the first at 53 the second cannot
        // begin before 55. Positions of 2^31 or more turn negative here and are refused too.
        if (position < static_cast<int32_t>(k == 0 ? FirstBlockOffset : places[k - 1].begin + 2))
            return false;
        places[k].begin = static_cast<size_t>(position);
    }
    if (places[0].begin != FirstBlockOffset)
        return false;
    for (int k = 0; k < LevelCount; ++k) {
        BlockPlace& p = places[k];
        p.end = k + 1 < LevelCount ? places[k + 1].begin : size;
        p.exact = k + 1 < LevelCount; // bytes after the last block are not read
        p.count = 0;
        // The order matters: begin > end is ruled out before the subtraction, which would
        // otherwise wrap around.
        if (p.begin > p.end || p.end > size || p.end - p.begin < 2)
            return false;
    }
    return true;
}

bool countsFit(const BlockPlace (&places)[LevelCount]) {
    for (const BlockPlace& p : places) {
        if (p.count > recordsThatFit(p.begin + 2, p.end))
            return false;
        // A block that must end exactly at its end cannot be longer than its count of the longest
        // records: a level of no questions is its two count bytes and nothing more.
        if (p.exact && p.end - p.begin - 2 > size_t{p.count} * LongestRecord)
            return false;
    }
    return true;
}

bool placesFromTable(const unsigned char* data, size_t size, BlockPlace (&places)[LevelCount]) {
    if (!placesFromHead(data, size, places))
        return false;
    for (BlockPlace& p : places)
        p.count = blockCount(data, p.begin);
    return countsFit(places);
}

int32_t tablePosition(const unsigned char* data, int k) {
    return static_cast<int32_t>(le32(data + DatabaseHeaderSize + 4 * static_cast<size_t>(k)));
}

namespace {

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
// the file) or a read failed.
bool step(FileOps& ops, int fd, size_t room, Lane& lane) {
    // A record is never longer than LongestRecord: with that much in the window, or the window
    // reaching the limit, the record is in it or cut where the reader sees it.
    if (lane.to - lane.pos < LongestRecord && lane.to < lane.limit) {
        size_t done = 0;
        if (readAt(ops, fd, lane.pos, lane.window, std::min(room, lane.limit - lane.pos), done) !=
            0)
            return false;
        lane.from = lane.pos;
        lane.to = lane.pos + done;
    }
    size_t at = lane.pos - lane.from;
    const unsigned char* texts[RecordFields];
    if (!readRecord(lane.window, at, lane.to - lane.from, texts))
        return false;
    lane.pos = lane.from + at;
    --lane.left;
    return true;
}

} // namespace

bool placeByTable(FileOps& ops, int fd, size_t size, int from, BlockPlace (&places)[LevelCount]) {
    // A read that fails is no different here from a wrong table: read() of the whole bytes sorts
    // either out, and says so when it cannot read them either.
    unsigned char head[FirstBlockOffset];
    size_t done = 0;
    if (size < FirstBlockOffset || readAt(ops, fd, 0, head, FirstBlockOffset, done) != 0 ||
        done != FirstBlockOffset || !hasHeader(head, done) || !placesFromHead(head, size, places))
        return false;
    for (BlockPlace& p : places) {
        unsigned char count[2];
        if (readAt(ops, fd, p.begin, count, 2, done) != 0 || done != 2)
            return false;
        p.count = blockCount(count, 0);
    }
    if (!countsFit(places))
        return false;

    // The levels are followed side by side (their chains are independent, so the processor
    // follows them at the same time), each through a small window that stays in the processor's
    // cache rather than through a copy of the file in fresh memory.
    const int first = std::clamp(from, 1, LevelCount + 1) - 1;
    const int lanesUsed = LevelCount - first;
    if (lanesUsed == 0)
        return true;
    constexpr size_t kWindow = size_t{128} << 10;
    const size_t mappedBytes = static_cast<size_t>(lanesUsed) * kWindow;
    // Mapped apart from the heap, so that its brief life does not stand between the heap's free
    // memory and the bytes of a level read next.
    void* const mapped =
        mmap(nullptr, mappedBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return false;
    const auto unmap = [mappedBytes](unsigned char* p) { munmap(p, mappedBytes); };
    const std::unique_ptr<unsigned char, decltype(unmap)> windows(
        static_cast<unsigned char*>(mapped), unmap);
    Lane lanes[LevelCount];
    for (int k = 0; k < lanesUsed; ++k) {
        const BlockPlace& p = places[first + k];
        lanes[k].window = windows.get() + static_cast<size_t>(k) * kWindow;
        lanes[k].from = lanes[k].to = lanes[k].pos = p.begin + 2;
        lanes[k].limit = p.end;
        lanes[k].left = p.count;
    }
    for (bool more = true; more;) {
        more = false;
        for (int k = 0; k < lanesUsed; ++k) {
            Lane& lane = lanes[k];
            if (lane.left == 0)
                continue;
            if (!step(ops, fd, kWindow, lane))
                return false;
            more |= lane.left > 0;
        }
    }
    for (int k = 0; k < lanesUsed; ++k) {
        BlockPlace& p = places[first + k];
        if (p.exact && lanes[k].pos != p.end)
            return false;
        p.end = lanes[k].pos;
    }
    return true;
}

char* writeHead(const size_t (&blockBytes)[LevelCount], char* out) {
    out = std::copy(DatabaseHeader, DatabaseHeader + DatabaseHeaderSize, out);
    // Each position is the sum of the sizes before it: four empty blocks of 2 bytes give 53, 55,
    // 57 and 59.
    size_t position = FirstBlockOffset;
    for (int k = 0; k < LevelCount; ++k) {
        const auto v = static_cast<uint32_t>(position);
        for (int i = 0; i < 4; ++i)
            *out++ = static_cast<char>((v >> (8 * i)) & 0xFF);
        position += blockBytes[k];
    }
    return out;
}

} // namespace questionfile
