// libFuzzer entry: every input is written as pitanja_user.dat and must keep the reader's property
// (see reader_check.h); a breach aborts, so that libFuzzer keeps the input that caused it.
#include "reader_check.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzcheck::Scratch scratch; // one file, reused by every run
    const std::string fault = fuzzcheck::CheckReader(scratch, data, size);
    if (!fault.empty()) {
        std::fprintf(stderr, "reader fault: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
