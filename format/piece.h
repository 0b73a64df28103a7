#pragma once
// A stretch of bytes to be written, where it stands in memory.
#include <cstddef>

struct Piece {
    const char* data;
    size_t size;
};
