// libFuzzer entry: every input is read as a record of unsaved changes and must keep the reader's
// property (see journal_check.h); a breach aborts, so that libFuzzer keeps the input that caused
// it.
#include "journal_check.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzcheck::Scratch scratch; // one database file, reused by every run
    const std::string fault = fuzzcheck::CheckJournal(scratch, data, size);
    if (!fault.empty()) {
        std::fprintf(stderr, "journal reader fault: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
