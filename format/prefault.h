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
    if (end <= begin)
        return;
#ifdef MADV_HUGEPAGE
    // Where the buffer covers whole 2 MiB pages, one fault fills 512 small pages' worth: on a
    // virtual machine every page table entry set up is a trip to the host. Opening a level of
    // 65,535 questions of 255-byte texts (151 MB) takes 19-21 ms so, 63-65 ms in small pages
    // (measured again in one sitting, with the file read by an object of its own).
    const uintptr_t huge = uintptr_t{2} << 20;
    const uintptr_t hugeBegin = (begin + huge - 1) & ~(huge - 1);
    const uintptr_t hugeEnd = end & ~(huge - 1);
    if (hugeEnd > hugeBegin)
        (void)madvise(reinterpret_cast<void*>(hugeBegin), hugeEnd - hugeBegin, MADV_HUGEPAGE);
#endif
    // Only hints: on a kernel without them the pages are faulted in as they are written.
    (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)p;
    (void)n;
#endif
}
