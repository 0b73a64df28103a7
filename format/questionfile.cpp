#include "questionfile.h"

#include <cstring>

namespace questionfile {

bool hasHeader(const unsigned char* data, size_t size) {
    return size >= DatabaseHeaderSize && std::memcmp(data, DatabaseHeader, DatabaseHeaderSize) == 0;
}

size_t recordsEnd(const unsigned char* data, size_t size, size_t pos, unsigned count) {
    for (unsigned n = 0; n < count; ++n) {
        const unsigned char* at[RecordFields];
        if (!readRecord(data, pos, size, at))
            return size;
    }
    return pos;
}

namespace {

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

Extent walkBlocks(const unsigned char* data, size_t size) {
    Extent e;
    size_t pos = size < FirstBlockOffset ? size : FirstBlockOffset;
    for (int k = 0; k < LevelCount; ++k) {
        e.blockBegin[k] = pos;
        const size_t left = size - pos;
        if (left == 0)
            continue; // a level that was never written is empty
        size_t p = pos + 2;
        if (left == 1) {
            e.cut = true;
        } else {
            const unsigned count = blockCount(data, pos);
            for (unsigned n = 0; n < count && !e.cut; ++n) {
                const unsigned char* at[RecordFields];
                e.cut = !readRecord(data, p, size, at);
            }
        }
        if (e.cut) {
            for (int j = k + 1; j < LevelCount; ++j)
                e.blockBegin[j] = size;
            pos = size;
            break;
        }
        pos = p;
    }
    e.end = pos;
    return e;
}

bool tableAgrees(const unsigned char* data, size_t size, const Extent& extent) {
    if (size < FirstBlockOffset || extent.cut)
        return false;
    for (int k = 0; k < LevelCount; ++k)
        if (le32(data + DatabaseHeaderSize + 4 * static_cast<size_t>(k)) != extent.blockBegin[k])
            return false;
    return true;
}

char* writeHead(const size_t (&blockBytes)[LevelCount], char* out) {
    out = std::copy(DatabaseHeader, DatabaseHeader + DatabaseHeaderSize, out);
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
