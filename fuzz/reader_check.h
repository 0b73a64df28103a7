#pragma once
// The property the file reader must keep, whatever bytes it is given: a file that loads as a
// database comes back from Save and Open with the same questions, byte for byte, and a file that
// is not a database is neither loaded nor changed. Shared by the fuzzer and by the corpus run of
// the normal test suite.
#include "core/database.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzcheck {

// A database's questions as plain texts, level by level.
using QuestionTexts = std::array<std::string, Question::FieldCount>;
using Levels = std::array<std::vector<QuestionTexts>, LevelCount>;
Levels Snapshot(Database& db);

// A scratch directory that lives as long as the object; the database file is written there.
class Scratch {
public:
    Scratch();
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const std::string& DatabaseFile() const { return m_file; }

private:
    std::string m_dir;
    std::string m_file;
};

// Writes the bytes as the database file and checks the property. Returns an empty string when it
// holds, otherwise what went wrong.
std::string CheckReader(const Scratch& scratch, const uint8_t* data, size_t size);

} // namespace fuzzcheck
