// Runs every file of the given directories (or the given files) once through the check of the
// record of unsaved changes, so that its fuzzing corpus stays a regression suite of the normal
// test build.
#include "corpus_main.h"
#include "journal_check.h"

int main(int argc, char* argv[]) {
    fuzzcheck::Scratch scratch;
    return fuzzcheck::RunCorpus(argc, argv, [&](const uint8_t* data, size_t size) {
        return fuzzcheck::CheckJournal(scratch, data, size);
    });
}
