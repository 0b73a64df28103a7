#include "userbaza.h"

#include "platform/errors.h"
#include "platform/messagebox.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

// Where the first level block begins: the header, then four 32-bit block positions.
constexpr size_t PositionTableSize = 4 * LevelCount;
constexpr size_t FirstBlockOffset = UserBazaHeaderSize + PositionTableSize;

// The largest file the format can describe. Bytes past it can only be trailing junk, which the
// reader ignores anyway, so there is no need to read them.
constexpr size_t MaxFileBytes =
    FirstBlockOffset + LevelCount * (2 + static_cast<size_t>(MaxQuestionsPerLevel) *
                                             TPitanje::FieldCount * (1 + MaxTextBytes));

// The smallest question in the file: nine empty texts.
constexpr size_t MinQuestionBytes = TPitanje::FieldCount;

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
    // Grow the list once; a damaged count cannot make it reserve more than the bytes can hold.
    const size_t fits = (Stream.size - Stream.pos) / MinQuestionBytes;
    List.Reserve(static_cast<int>(count < fits ? count : fits));
    for (unsigned n = 0; n < count; ++n) {
        auto p = std::make_unique<TPitanje>();
        for (int f = 0; f < TPitanje::FieldCount; ++f)
            if (!ReadText(Stream, p->Field(f)))
                return false; // the question is incomplete: drop it
        List.Append(p.release());
    }
    return true;
}

bool WriteList(const TKvizomatList& List, std::string& Stream) {
    if (List.Count() > MaxQuestionsPerLevel)
        return false;
    const size_t start = Stream.size();
    const auto count = static_cast<unsigned>(List.Count());
    Stream.push_back(static_cast<char>(count & 0xFF));
    Stream.push_back(static_cast<char>(count >> 8));
    for (int i = 0; i < List.Count(); ++i) {
        const TPitanje& p = *List.Items(i);
        for (int f = 0; f < TPitanje::FieldCount; ++f) {
            const Text& t = p.Field(f);
            if (t.size() > MaxTextBytes) {
                Stream.resize(start);
                return false;
            }
            Stream.push_back(static_cast<char>(t.size()));
            Stream.append(t);
        }
    }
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

    std::string bytes;
    if (!Stream->ReadAll(bytes, MaxFileBytes)) {
        // A file that cannot be read must not be taken for an empty one: the next save would
        // overwrite it. Let it go, as a file that could not be opened.
        Stream.reset();
        throw platform::EFOpenError(FileName);
    }
    if (bytes.empty()) {
        Save();
        return;
    }
    if (bytes.size() < UserBazaHeaderSize ||
        std::memcmp(bytes.data(), UserBazaHeader, UserBazaHeaderSize) != 0) {
        foreign_ = true;
        Warn("Datoteka " + FileName + " nije baza pitanja. Nista iz nje nije ucitano.");
        return;
    }

    // The position table is not read: the blocks follow one another. A file that ends before a
    // count simply has no more questions.
    ByteReader reader{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
    reader.pos = bytes.size() < FirstBlockOffset ? bytes.size() : FirstBlockOffset;
    for (int level = 1; level <= LevelCount; ++level) {
        if (!ReadList(Lists[level], reader)) {
            Warn("Datoteka " + FileName + " je ostecena: ucitan je samo njen deo.");
            return;
        }
    }
}

bool TUserBaza::Save() {
    if (!Stream) {
        platform::MessageBox("Baza se ne moze sacuvati!", "Greska 32567",
                             platform::MB_OK | platform::MB_ICONERROR);
        return false;
    }

    std::string image;
    size_t estimate = FirstBlockOffset;
    for (int level = 1; level <= LevelCount; ++level)
        estimate += 2 + static_cast<size_t>(Lists[level].Count()) * (MinQuestionBytes + 16);
    image.reserve(estimate);
    image.append(UserBazaHeader, UserBazaHeaderSize);
    image.append(PositionTableSize, '\0');
    for (int level = 1; level <= LevelCount; ++level) {
        const size_t position = image.size();
        if (!WriteList(Lists[level], image)) {
            SaveFailed("Baza nije sacuvana: " + WhyListRefused(Lists[level], level) +
                       ". Datoteka " + Stream->FileName() + " je ostala nepromenjena.");
            return false;
        }
        PutLe32(image, UserBazaHeaderSize + 4 * static_cast<size_t>(level - 1),
                static_cast<int32_t>(position));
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
