#pragma once
// A database read from a file's bytes the way the checker and the tool read them: a Database and
// its DatabaseFile's readBytes, which takes no file and holds none. The tests read its questions
// and ask it for what the reading found of the file, as the tool does.
#include "core/checks.h"
#include "core/databasefile.h"

#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

class ReadDatabase {
public:
    ReadDatabase() = default;
    // The bytes read from a copy of their own.
    explicit ReadDatabase(std::string_view bytes) { read(bytes); }
    ReadDatabase(std::shared_ptr<const unsigned char[]> image, size_t size) {
        file.readBytes(std::move(image), size);
    }
    ReadDatabase(const ReadDatabase&) = delete;
    ReadDatabase& operator=(const ReadDatabase&) = delete;

    void read(std::string_view bytes) {
        auto image = std::make_shared_for_overwrite<unsigned char[]>(bytes.size());
        if (!bytes.empty())
            std::memcpy(image.get(), bytes.data(), bytes.size());
        file.readBytes(std::move(image), bytes.size());
    }

    operator Database&() { return db; }
    QuestionList& list(int level) { return db.list(level); }
    int count(int level) const { return db.count(level); }
    // What the reading found of the file itself, as the checker reports it.
    std::vector<Finding> findings() const { return fileFindings(file); }
    bool isDatabase() const { return !file.isForeign(); }
    // Every level block was read whole.
    bool complete() const {
        return isDatabase() && !file.reading().has(questionfile::Damage::EndsEarly);
    }

    Database db;
    DatabaseFile file{db};
};
