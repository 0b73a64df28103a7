#pragma once
// The database: four question lists, one per level, and the file that holds them, kept open and
// locked from Open until Close or destruction.
#include "kvizomatlist.h"

#include "platform/fileops.h"
#include "platform/heldfile.h"

#include <array>
#include <memory>
#include <string>

// The 37 bytes that begin every database file.
inline constexpr char UserBazaHeader[] = "Lumora Kvizomat USER baza pitanja    ";
inline constexpr size_t UserBazaHeaderSize = 37;
static_assert(sizeof(UserBazaHeader) == UserBazaHeaderSize + 1);

// The format's limit on the questions of one level (the count is 16 bits).
inline constexpr int MaxQuestionsPerLevel = 65535;
inline constexpr int LevelCount = 4;

class TUserBaza {
public:
    // Levels are numbered 1..4, as the rest of the program speaks of them: Lists[1] is level I.
    class LevelLists {
    public:
        TKvizomatList& operator[](int level) { return lists_[static_cast<size_t>(level - 1)]; }
        const TKvizomatList& operator[](int level) const {
            return lists_[static_cast<size_t>(level - 1)];
        }

    private:
        std::array<TKvizomatList, LevelCount> lists_;
    };

    // Create. The file operations can be replaced, so that tests can make them fail.
    explicit TUserBaza(platform::FileOps& ops = platform::SystemFileOps());
    // Frees the lists, then releases the file without writing. Does not save.
    ~TUserBaza();
    TUserBaza(const TUserBaza&) = delete;
    TUserBaza& operator=(const TUserBaza&) = delete;

    // Opens the file, creating it when missing, and appends what it holds to the (empty) lists.
    // Throws platform::EFCreateError / platform::EFOpenError when the file cannot be created or
    // opened; the database then stays open, empty and without a file. A file that is not a
    // database, or that ends inside a level, is reported to the user once through the message box.
    void Open(const std::string& FileName);

    // Rewrites the whole file from the four lists. Returns true when the file now holds the
    // database; otherwise the user has been told why, the file on disk is as it was before, and
    // Modified keeps its value.
    bool Save();

    // Empties the lists, clears the flags and releases the file without writing. Does not save.
    void Close();

    // Fields, in declaration order.
    std::unique_ptr<platform::THeldFile> Stream; // the held file, or none
    bool Opened = false;
    bool Modified = false;
    LevelLists Lists;

    // The file held is not a database (its header differs): the first save asks before it
    // replaces it.
    bool ForeignFile() const { return foreign_; }

private:
    // Reads the four levels at the places the position table gives, when it gives them right;
    // false, with the lists untouched, otherwise.
    bool ReadByPositions(const ByteReader& reader);

    platform::FileOps& ops_;
    bool foreign_ = false;
};

// Routines of the file format, used by Open and Save. The reader works on the bytes of the whole
// file and reports whether the block was complete; the writer appends to an image in memory and
// refuses (returns false) a text over 255 bytes or a level over 65,535 questions.
struct ByteReader {
    const unsigned char* data;
    size_t size;
    size_t pos = 0;
    // Who keeps data alive. When set, the texts ReadList makes point into data, and the list keeps
    // it for as long as it needs; otherwise ReadList first copies the level's bytes for the list.
    std::shared_ptr<const void> keep = nullptr;
};
bool ReadText(ByteReader& Stream, Text& T);
bool ReadList(TKvizomatList& List, ByteReader& Stream);
bool WriteList(const TKvizomatList& List, std::string& Stream);
