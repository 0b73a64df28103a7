#pragma once
// Large buffers that are about to be written from end to end (a file's bytes, a level's records)
// are faulted in with one call instead of one page fault per 4 KiB page, which on a virtual
// machine costs as much again as writing the bytes themselves.
#include <cstddef>
#include <cstdint>
#include <sys/mman.h>

inline void prefault(void* p, size_t n) {
#ifdef MADV_POPULATE_WRITE
    constexpr size_t kWorthIt = size_t{1} << 20;
    if (n < kWorthIt)
        return;
    const uintptr_t page = 4096;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + n) & ~(page - 1);
    // Only a hint: on a kernel without it the pages are faulted in as they are written.
    if (end > begin)
        (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)p;
    (void)n;
#endif
}
