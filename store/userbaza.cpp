#include "userbaza.h"

#include "platform/prefault.h"

#include "platform/errors.h"
#include "platform/messagebox.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <unistd.h>
#include <vector>

namespace {

// Where the first level block begins: the header, then four 32-bit block positions.
constexpr size_t PositionTableSize = 4 * LevelCount;
constexpr size_t FirstBlockOffset = UserBazaHeaderSize + PositionTableSize;

// The largest file the format can describe. Bytes past it can only be trailing junk, which the
// reader ignores anyway, so there is no need to read them.
constexpr size_t MaxFileBytes =
    FirstBlockOffset + LevelCount * (2 + static_cast<size_t>(MaxQuestionsPerLevel) *
                                             TPitanje::FieldCount * (1 + MaxTextBytes));

const char* const LevelNames[LevelCount + 1] = {"", "I", "II", "III", "IV"};

void PutLe32(std::string& out, size_t at, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void Warn(const std::string& text) {
    platform::MessageBox(text, "Greska", platform::MB_OK | platform::MB_ICONWARNING);
}

void SaveFailed(const std::string& text) {
    platform::MessageBox(text, "Greska", platform::MB_OK | platform::MB_ICONERROR);
}

std::string WhySaveFailed(int err) {
    switch (err) {
    case ENOSPC:
    case EDQUOT:
        return "na disku nema dovoljno mesta";
    case EIO:
        return "doslo je do greske pri pisanju na disk";
    case EFBIG:
        return "datoteka bi bila prevelika";
    case ENOMEM:
        return "nema dovoljno memorije";
    default: {
        const char* name = strerrorname_np(err);
        return std::string("sistemska greska ") + (name ? name : std::to_string(err));
    }
    }
}

// Why WriteList refused a level: too many questions, or the first text over the limit.
std::string WhyListRefused(const TKvizomatList& list, int level) {
    if (list.Count() > MaxQuestionsPerLevel)
        return "nivo " + std::string(LevelNames[level]) + " ima vise od " +
               std::to_string(MaxQuestionsPerLevel) + " pitanja";
    for (int i = 0; i < list.Count(); ++i)
        for (int f = 0; f < TPitanje::FieldCount; ++f)
            if (list.Items(i)->Field(f).size() > MaxTextBytes)
                return "pitanje broj " + std::to_string(i + 1) + " u nivou " + LevelNames[level] +
                       " ima tekst duzi od " + std::to_string(MaxTextBytes) + " znakova";
    return "nivo " + std::string(LevelNames[level]) + " se ne moze zapisati";
}

// Where a level block that starts at pos ends: after its count of questions, or at the end of the
// bytes when they end inside it.
size_t BlockEnd(const unsigned char* data, size_t size, size_t pos, unsigned count) {
    for (unsigned n = 0; n < count; ++n)
        for (int f = 0; f < TPitanje::FieldCount; ++f) {
            if (pos >= size)
                return size;
            const size_t length = data[pos];
            if (size - pos - 1 < length)
                return size;
            pos += 1 + length;
        }
    return pos;
}

// How a level block is to be written: its size, and the runs of whole questions that stand in the
// bytes read from the file just as they are to be written (questions read and not changed since:
// their texts still point into those bytes, one after another, each after its length byte). One
// pass over the records finds both; the runs are then copied whole, without a look at their texts.
struct LevelPlan {
    size_t bytes = 0; // 0: the format cannot hold the level (over 65,535 questions, or a text
                      // over 255 bytes)
    struct Run {
        int first; // the questions [first, last)
        int last;
        const char* begin; // their bytes in the file's image
        const char* end;
    };
    std::vector<Run> runs;
};

LevelPlan Plan(const TKvizomatList& list) {
    LevelPlan plan;
    if (list.Count() > MaxQuestionsPerLevel)
        return plan;
    size_t bytes = 2;
    for (int i = 0; i < list.Count(); ++i) {
        const TPitanje& p = *list.Items(i);
        bool asRead = true;
        const unsigned char* next = nullptr; // where the next length byte stands if still as read
        for (int f = 0; f < TPitanje::FieldCount; ++f) {
            const Text& t = p.Field(f);
            const size_t n = t.size();
            if (n > MaxTextBytes)
                return LevelPlan{};
            bytes += 1 + n;
            if (asRead && t.Borrowed() && (f == 0 || t.lengthByte() == next))
                next = t.lengthByte() + 1 + n;
            else
                asRead = false;
        }
        if (!asRead)
            continue;
        const char* begin = reinterpret_cast<const char*>(p.Pitanje.lengthByte());
        const char* end = reinterpret_cast<const char*>(next);
        if (!plan.runs.empty() && plan.runs.back().last == i && plan.runs.back().end == begin) {
            plan.runs.back().last = i + 1;
            plan.runs.back().end = end;
        } else {
            plan.runs.push_back({i, i + 1, begin, end});
        }
    }
    plan.bytes = bytes;
    return plan;
}

void AppendQuestion(const TPitanje& p, std::string& out) {
    for (int f = 0; f < TPitanje::FieldCount; ++f) {
        const Text& t = p.Field(f);
        out.push_back(static_cast<char>(t.size()));
        out.append(t.data(), t.size());
    }
}

// Appends a level block as planned.
void AppendLevel(const TKvizomatList& list, const LevelPlan& plan, std::string& out) {
    const auto count = static_cast<unsigned>(list.Count());
    out.push_back(static_cast<char>(count & 0xFF));
    out.push_back(static_cast<char>(count >> 8));
    int i = 0;
    for (const LevelPlan::Run& run : plan.runs) {
        for (; i < run.first; ++i)
            AppendQuestion(*list.Items(i), out);
        out.append(run.begin, static_cast<size_t>(run.end - run.begin));
        i = run.last;
    }
    for (; i < list.Count(); ++i)
        AppendQuestion(*list.Items(i), out);
}

// The whole file, or its first maxBytes, read into memory that the lists can keep: the texts of the
// questions read point into it. No byte of it is cleared first, since every byte kept is read.
bool ReadImage(platform::FileOps& ops, const platform::THeldFile& file, size_t maxBytes,
               std::shared_ptr<const unsigned char[]>& image, size_t& size) {
    const long long fileSize = file.Size();
    if (fileSize < 0)
        return false;
    const size_t want = std::min(static_cast<size_t>(fileSize), maxBytes);
    std::shared_ptr<unsigned char[]> bytes;
    try {
        bytes = std::make_shared_for_overwrite<unsigned char[]>(want);
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return false;
    }
    platform::Prefault(bytes.get(), want);
    size_t done = 0;
    if (const int err = platform::ReadFromStart(ops, file.Descriptor(), bytes.get(), want, done)) {
        errno = err;
        return false;
    }
    image = std::move(bytes);
    size = done;
    return true;
}

} // namespace

bool ReadText(ByteReader& Stream, Text& T) {
    if (Stream.pos >= Stream.size)
        return false;
    const size_t length = Stream.data[Stream.pos];
    if (Stream.size - Stream.pos - 1 < length) {
        Stream.pos = Stream.size;
        return false;
    }
    T.assign(reinterpret_cast<const char*>(Stream.data + Stream.pos + 1), length);
    Stream.pos += 1 + length;
    return true;
}

bool ReadList(TKvizomatList& List, ByteReader& Stream) {
    const size_t left = Stream.size - Stream.pos;
    // A count of which no byte is there is a level that was never written: it is empty.
    if (left == 0)
        return true;
    if (left == 1) {
        Stream.pos = Stream.size;
        return false;
    }
    const unsigned count = Stream.data[Stream.pos] | (Stream.data[Stream.pos + 1] << 8);
    Stream.pos += 2;
    if (Stream.keep || count == 0)
        return List.ReadBlock(Stream, count);

    // The caller's bytes may go before the list does: the list reads, and keeps, a copy of this
    // level's bytes.
    const size_t start = Stream.pos;
    const size_t end = BlockEnd(Stream.data, Stream.size, start, count);
    auto copy = std::make_shared<std::string>(reinterpret_cast<const char*>(Stream.data + start),
                                              end - start);
    ByteReader own{reinterpret_cast<const unsigned char*>(copy->data()), copy->size(), 0, copy};
    const bool complete = List.ReadBlock(own, count);
    Stream.pos = complete ? start + own.pos : Stream.size;
    return complete;
}

bool WriteList(const TKvizomatList& List, std::string& Stream) {
    // A refused level leaves nothing behind.
    const LevelPlan plan = Plan(List);
    if (plan.bytes == 0)
        return false;
    if (Stream.capacity() < Stream.size() + plan.bytes)
        Stream.reserve(Stream.size() + plan.bytes);
    AppendLevel(List, plan, Stream);
    return true;
}

TUserBaza::TUserBaza(platform::FileOps& ops) : ops_(ops) {}

TUserBaza::~TUserBaza() {
    for (int level = 1; level <= LevelCount; ++level)
        Lists[level].FreeItems();
    Stream.reset();
}

void TUserBaza::Open(const std::string& FileName) {
    Opened = true;
    Modified = false;
    foreign_ = false;
    Stream.reset();

    // Create the file when it is missing and keep the created, locked descriptor; when it exists
    // (even if it appeared a moment ago), open that one.
    std::unique_ptr<platform::THeldFile> file(platform::THeldFile::Create(ops_, FileName));
    const bool created = file != nullptr;
    if (!created)
        file.reset(platform::THeldFile::OpenExisting(ops_, FileName));
    Stream = std::move(file);
    if (created) {
        Save();
        return;
    }

    std::shared_ptr<const unsigned char[]> image;
    size_t size = 0;
    if (!ReadImage(ops_, *Stream, MaxFileBytes, image, size)) {
        // A file that cannot be read must not be taken for an empty one: the next save would
        // overwrite it. Let it go, as a file that could not be opened.
        Stream.reset();
        throw platform::EFOpenError(FileName);
    }
    if (size == 0) {
        Save();
        return;
    }
    if (size < UserBazaHeaderSize ||
        std::memcmp(image.get(), UserBazaHeader, UserBazaHeaderSize) != 0) {
        foreign_ = true;
        Warn("Datoteka " + FileName + " nije baza pitanja. Nista iz nje nije ucitano.");
        return;
    }

    // The lists keep the bytes read: their texts point into them.
    ByteReader reader{image.get(), size, 0, image};
    if (ReadByPositions(reader))
        return;
    // The blocks follow one another; the position table is not needed. A file that ends before a
    // count simply has no more questions.
    reader.pos = size < FirstBlockOffset ? size : FirstBlockOffset;
    for (int level = 1; level <= LevelCount; ++level) {
        if (!ReadList(Lists[level], reader)) {
            Warn("Datoteka " + FileName + " je ostecena: ucitan je samo njen deo.");
            return;
        }
    }
}

bool TUserBaza::ReadByPositions(const ByteReader& reader) {
    // The table says where each block begins, so the four levels can be read side by side. It is
    // only a hint: the levels are taken as read only when each block ends exactly where the next
    // one begins, which is what reading them one after the other would have found. Otherwise
    // (a wrong table, a damaged file) nothing is kept and the blocks are read in turn.
    if (reader.size < FirstBlockOffset + 2 * LevelCount)
        return false;
    size_t begin[LevelCount];
    size_t end[LevelCount];
    bool exact[LevelCount];
    TKvizomatList* lists[LevelCount];
    for (int k = 0; k < LevelCount; ++k) {
        const unsigned char* b = reader.data + UserBazaHeaderSize + 4 * static_cast<size_t>(k);
        const auto position = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | b[1] << 8 |
                                                   b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
        if (position < static_cast<int32_t>(k == 0 ? FirstBlockOffset : begin[k - 1] + 2))
            return false;
        begin[k] = static_cast<size_t>(position);
        lists[k] = &Lists[k + 1];
        if (lists[k]->Count() != 0)
            return false;
    }
    if (begin[0] != FirstBlockOffset)
        return false;
    for (int k = 0; k < LevelCount; ++k) {
        end[k] = k + 1 < LevelCount ? begin[k + 1] : reader.size;
        exact[k] = k + 1 < LevelCount; // bytes after the last block are not read
    }
    return TKvizomatList::ReadSideBySide(lists, LevelCount, reader, begin, end, exact);
}

bool TUserBaza::Save() {
    if (!Stream) {
        platform::MessageBox("Baza se ne moze sacuvati!", "Greska 32567",
                             platform::MB_OK | platform::MB_ICONERROR);
        return false;
    }

    // Check, size and plan every level first, so that the image is allocated once.
    std::array<LevelPlan, LevelCount + 1> plans;
    size_t bytes = FirstBlockOffset;
    for (int level = 1; level <= LevelCount; ++level) {
        plans[level] = Plan(Lists[level]);
        if (plans[level].bytes == 0) {
            SaveFailed("Baza nije sacuvana: " + WhyListRefused(Lists[level], level) +
                       ". Datoteka " + Stream->FileName() + " je ostala nepromenjena.");
            return false;
        }
        bytes += plans[level].bytes;
    }
    std::string image;
    image.reserve(bytes);
    platform::Prefault(image.data(), bytes);
    image.append(UserBazaHeader, UserBazaHeaderSize);
    image.append(PositionTableSize, '\0');
    for (int level = 1; level <= LevelCount; ++level) {
        PutLe32(image, UserBazaHeaderSize + 4 * static_cast<size_t>(level - 1),
                static_cast<int32_t>(image.size()));
        AppendLevel(Lists[level], plans[level], image);
    }

    if (foreign_ &&
        platform::MessageBox("Datoteka " + Stream->FileName() +
                                 " nije baza pitanja. Da li zelite da je zamenite "
                                 "bazom pitanja?",
                             "Potvrda",
                             platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
        return false;

    bool rolledBack = false;
    const int err = Stream->Replace(image, rolledBack);
    if (err != 0) {
        SaveFailed("Baza nije sacuvana: " + WhySaveFailed(err) + ". Datoteka " +
                   Stream->FileName() +
                   (rolledBack ? " je ostala nepromenjena." : " je mozda ostecena."));
        return false;
    }
    Modified = false;
    foreign_ = false;
    return true;
}

void TUserBaza::Close() {
    for (int level = 1; level <= LevelCount; ++level)
        Lists[level].ClearAll();
    Opened = false;
    Modified = false;
    foreign_ = false;
    Stream.reset();
}
