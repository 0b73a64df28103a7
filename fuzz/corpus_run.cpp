// Runs every file of the given directories (or the given files) once through the reader check, so
// that the fuzzing corpus stays a regression suite of the normal test build.
#include "corpus_main.h"
#include "reader_check.h"

int main(int argc, char* argv[]) {
    fuzzcheck::Scratch scratch;
    return fuzzcheck::RunCorpus(argc, argv, [&](const uint8_t* data, size_t size) {
        return fuzzcheck::CheckReader(scratch, data, size);
    });
}
