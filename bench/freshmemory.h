#pragma once
// Fresh memory from the kernel, faulted in with one call: how a program that reads a whole file
// gets the room for it at the least cost, whatever state the allocator of this long-running
// benchmark process happens to be in. The floors of the benchmarks read into it.
#include <cstddef>
#include <sys/mman.h>

class FreshMemory {
public:
    explicit FreshMemory(size_t size) : m_size(size) {
        void* p = mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        m_data = p == MAP_FAILED ? nullptr : static_cast<char*>(p);
#ifdef MADV_POPULATE_WRITE
        if (m_data)
            madvise(m_data, m_size, MADV_POPULATE_WRITE);
#endif
    }
    ~FreshMemory() {
        if (m_data)
            munmap(m_data, m_size);
    }
    FreshMemory(const FreshMemory&) = delete;
    FreshMemory& operator=(const FreshMemory&) = delete;
    char* get() const {
        return m_data;
    }

private:
    size_t m_size;
    char* m_data;
};
