#pragma once
// The property the reader of the record of unsaved changes must keep, whatever bytes it is given:
// what it reads back is exactly what the bytes hold (each whole record encodes to the bytes it was
// read from); a record file cut at the end of a record is never taken for damage and gives a
// prefix of the records; and records are applied only when they pass the check, all or nothing,
// after which the database can always be saved. Shared by the fuzzer and by the corpus run of the
// normal test suite.
#include "reader_check.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzcheck {

// Reads the bytes as a record of changes and checks the property; the records are applied to a
// small database in the scratch directory. Returns an empty string when it
// holds, otherwise what went wrong.
std::string CheckJournal(const Scratch& scratch, const uint8_t* data, size_t size);

} // namespace fuzzcheck
