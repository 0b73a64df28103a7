#include "database.h"

#include "format/prefault.h"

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
constexpr size_t FirstBlockOffset = DatabaseHeaderSize + PositionTableSize;

// The largest file the format can describe. Bytes past it can only be trailing junk, which the
// reader ignores anyway, so there is no need to read them.
constexpr size_t MaxFileBytes =
    FirstBlockOffset + LevelCount * (2 + static_cast<size_t>(MaxQuestionsPerLevel) *
                                             Question::FieldCount * (1 + MaxTextBytes));

const char* const LevelNames[LevelCount + 1] = {"", "I", "II", "III", "IV"};

void PutLe32(std::string& out, size_t at, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

SaveResult SaveFailed(std::string text) {
    return {SaveResult::Outcome::Failed, Notice::error(std::move(text)), 0};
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

// Why writeList refused a level: too many questions, or the first text over the limit.
std::string WhyListRefused(const QuestionList& list, int level) {
    if (list.count() > MaxQuestionsPerLevel)
        return "nivo " + std::string(LevelNames[level]) + " ima vise od " +
               std::to_string(MaxQuestionsPerLevel) + " pitanja";
    for (int i = 0; i < list.count(); ++i)
        for (int f = 0; f < Question::FieldCount; ++f)
            if (list.at(i)->field(f).size() > MaxTextBytes)
                return "pitanje broj " + std::to_string(i + 1) + " u nivou " + LevelNames[level] +
                       " ima tekst duzi od " + std::to_string(MaxTextBytes) + " znakova";
    return "nivo " + std::string(LevelNames[level]) + " se ne moze zapisati";
}

// Where a level block that starts at pos ends: after its count of questions, or at the end of the
// bytes when they end inside it.
size_t BlockEnd(const unsigned char* data, size_t size, size_t pos, unsigned count) {
    for (unsigned n = 0; n < count; ++n)
        for (int f = 0; f < Question::FieldCount; ++f) {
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

LevelPlan Plan(const QuestionList& list) {
    LevelPlan plan;
    if (list.count() > MaxQuestionsPerLevel)
        return plan;
    size_t bytes = 2;
    for (int i = 0; i < list.count(); ++i) {
        const Question& p = *list.at(i);
        bool asRead = true;
        const unsigned char* next = nullptr; // where the next length byte stands if still as read
        for (int f = 0; f < Question::FieldCount; ++f) {
            const Text& t = p.field(f);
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

void AppendQuestion(const Question& p, std::string& out) {
    for (int f = 0; f < Question::FieldCount; ++f) {
        const Text& t = p.field(f);
        out.push_back(static_cast<char>(t.size()));
        out.append(t.data(), t.size());
    }
}

// Appends a level block as planned.
void AppendLevel(const QuestionList& list, const LevelPlan& plan, std::string& out) {
    const auto count = static_cast<unsigned>(list.count());
    out.push_back(static_cast<char>(count & 0xFF));
    out.push_back(static_cast<char>(count >> 8));
    int i = 0;
    for (const LevelPlan::Run& run : plan.runs) {
        for (; i < run.first; ++i)
            AppendQuestion(*list.at(i), out);
        out.append(run.begin, static_cast<size_t>(run.end - run.begin));
        i = run.last;
    }
    for (; i < list.count(); ++i)
        AppendQuestion(*list.at(i), out);
}

// The whole file, or its first maxBytes, read into memory that the lists can keep: the texts of the
// questions read point into it. No byte of it is cleared first, since every byte kept is read.
bool ReadImage(FileOps& ops, const HeldFile& file, size_t maxBytes,
               std::shared_ptr<const unsigned char[]>& image, size_t& size) {
    const long long fileSize = file.size();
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
    prefault(bytes.get(), want);
    size_t done = 0;
    if (const int err = readFromStart(ops, file.descriptor(), bytes.get(), want, done)) {
        errno = err;
        return false;
    }
    image = std::move(bytes);
    size = done;
    return true;
}

} // namespace

bool readText(ByteReader& stream, Text& text) {
    if (stream.pos >= stream.size)
        return false;
    const size_t length = stream.data[stream.pos];
    if (stream.size - stream.pos - 1 < length) {
        stream.pos = stream.size;
        return false;
    }
    text.assign(reinterpret_cast<const char*>(stream.data + stream.pos + 1), length);
    stream.pos += 1 + length;
    return true;
}

bool readList(QuestionList& list, ByteReader& stream) {
    const size_t left = stream.size - stream.pos;
    // A count of which no byte is there is a level that was never written: it is empty.
    if (left == 0)
        return true;
    if (left == 1) {
        stream.pos = stream.size;
        return false;
    }
    const unsigned count = stream.data[stream.pos] | (stream.data[stream.pos + 1] << 8);
    stream.pos += 2;
    if (stream.keep || count == 0)
        return list.readBlock(stream, count);

    // The caller's bytes may go before the list does: the list reads, and keeps, a copy of this
    // level's bytes.
    const size_t start = stream.pos;
    const size_t end = BlockEnd(stream.data, stream.size, start, count);
    auto copy = std::make_shared<std::string>(reinterpret_cast<const char*>(stream.data + start),
                                              end - start);
    ByteReader own{reinterpret_cast<const unsigned char*>(copy->data()), copy->size(), 0, copy};
    const bool complete = list.readBlock(own, count);
    stream.pos = complete ? start + own.pos : stream.size;
    return complete;
}

bool writeList(const QuestionList& list, std::string& stream) {
    // A refused level leaves nothing behind.
    const LevelPlan plan = Plan(list);
    if (plan.bytes == 0)
        return false;
    if (stream.capacity() < stream.size() + plan.bytes)
        stream.reserve(stream.size() + plan.bytes);
    AppendLevel(list, plan, stream);
    return true;
}

Database::Database(FileOps& ops) : m_ops(ops) {}

Database::~Database() {
    for (int level = 1; level <= LevelCount; ++level)
        m_lists[level].freeItems();
    m_file.reset();
}

OpenResult Database::open(const std::string& fileName) {
    m_opened = true;
    m_modified = false;
    m_foreign = false;
    m_file.reset();

    // Create the file when it is missing and keep the created, locked descriptor; when it exists
    // (even if it appeared a moment ago), open that one.
    HeldFile::Result held = HeldFile::create(m_ops, fileName);
    const bool created = held.file != nullptr;
    if (held.failure == HeldFile::Result::Failure::Exists)
        held = HeldFile::openExisting(m_ops, fileName);
    if (!held.file)
        return {held.failure == HeldFile::Result::Failure::CannotCreate
                    ? OpenResult::Outcome::CannotCreate
                    : OpenResult::Outcome::CannotOpen,
                Notice::fileError(held.error)};
    m_file = std::move(held.file);
    // A new or empty file gets the empty database at once.
    const auto writeEmpty = [this] {
        const SaveResult saved = save();
        return OpenResult{OpenResult::Outcome::Created, saved.notice};
    };
    if (created)
        return writeEmpty();

    std::shared_ptr<const unsigned char[]> image;
    size_t size = 0;
    if (!ReadImage(m_ops, *m_file, MaxFileBytes, image, size)) {
        // A file that cannot be read must not be taken for an empty one: the next save would
        // overwrite it. Let it go, as a file that could not be opened.
        m_file.reset();
        return {OpenResult::Outcome::CannotOpen, Notice::fileError("Cannot open file " + fileName)};
    }
    if (size == 0)
        return writeEmpty();
    if (size < DatabaseHeaderSize ||
        std::memcmp(image.get(), DatabaseHeader, DatabaseHeaderSize) != 0) {
        m_foreign = true;
        return {OpenResult::Outcome::Foreign,
                Notice::warning("Datoteka " + fileName +
                                " nije baza pitanja. Nista iz nje nije ucitano.")};
    }

    // The lists keep the bytes read: their texts point into them.
    ByteReader reader{image.get(), size, 0, image};
    if (readByPositions(reader))
        return {};
    // The blocks follow one another; the position table is not needed. A file that ends before a
    // count simply has no more questions.
    reader.pos = size < FirstBlockOffset ? size : FirstBlockOffset;
    for (int level = 1; level <= LevelCount; ++level) {
        if (!readList(m_lists[level], reader))
            return {
                OpenResult::Outcome::Damaged,
                Notice::warning("Datoteka " + fileName + " je ostecena: ucitan je samo njen deo.")};
    }
    return {};
}

bool Database::readByPositions(const ByteReader& reader) {
    // The table says where each block begins, so the four levels can be read side by side. It is
    // only a hint: the levels are taken as read only when each block ends exactly where the next
    // one begins, which is what reading them one after the other would have found. Otherwise
    // (a wrong table, a damaged file) nothing is kept and the blocks are read in turn.
    if (reader.size < FirstBlockOffset + 2 * LevelCount)
        return false;
    size_t begin[LevelCount];
    size_t end[LevelCount];
    bool exact[LevelCount];
    QuestionList* lists[LevelCount];
    for (int k = 0; k < LevelCount; ++k) {
        const unsigned char* b = reader.data + DatabaseHeaderSize + 4 * static_cast<size_t>(k);
        const auto position = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | b[1] << 8 |
                                                   b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
        if (position < static_cast<int32_t>(k == 0 ? FirstBlockOffset : begin[k - 1] + 2))
            return false;
        begin[k] = static_cast<size_t>(position);
        lists[k] = &m_lists[k + 1];
        if (lists[k]->count() != 0)
            return false;
    }
    if (begin[0] != FirstBlockOffset)
        return false;
    for (int k = 0; k < LevelCount; ++k) {
        end[k] = k + 1 < LevelCount ? begin[k + 1] : reader.size;
        exact[k] = k + 1 < LevelCount; // bytes after the last block are not read
    }
    return QuestionList::readSideBySide(lists, LevelCount, reader, begin, end, exact);
}

SaveResult Database::save(unsigned consent) {
    if (!m_file)
        return {SaveResult::Outcome::Failed,
                Notice::error("Baza se ne moze sacuvati!", CaptionNoFile), 0};

    // Check, size and plan every level first, so that the image is allocated once.
    std::array<LevelPlan, LevelCount + 1> plans;
    size_t bytes = FirstBlockOffset;
    for (int level = 1; level <= LevelCount; ++level) {
        plans[level] = Plan(m_lists[level]);
        if (plans[level].bytes == 0)
            return SaveFailed("Baza nije sacuvana: " + WhyListRefused(m_lists[level], level) +
                              ". Datoteka " + m_file->fileName() + " je ostala nepromenjena.");
        bytes += plans[level].bytes;
    }
    if (m_foreign && !(consent & ReplaceForeign))
        return {SaveResult::Outcome::NeedsConsent,
                Notice::question("Datoteka " + m_file->fileName() +
                                 " nije baza pitanja. Da li zelite da je zamenite bazom pitanja?"),
                ReplaceForeign};
    std::string image;
    image.reserve(bytes);
    prefault(image.data(), bytes);
    image.append(DatabaseHeader, DatabaseHeaderSize);
    image.append(PositionTableSize, '\0');
    for (int level = 1; level <= LevelCount; ++level) {
        PutLe32(image, DatabaseHeaderSize + 4 * static_cast<size_t>(level - 1),
                static_cast<int32_t>(image.size()));
        AppendLevel(m_lists[level], plans[level], image);
    }

    bool rolledBack = false;
    const int err = m_file->replace(image, rolledBack);
    if (err != 0)
        return SaveFailed("Baza nije sacuvana: " + WhySaveFailed(err) + ". Datoteka " +
                          m_file->fileName() +
                          (rolledBack ? " je ostala nepromenjena." : " je mozda ostecena."));
    m_modified = false;
    m_foreign = false;
    return {};
}

void Database::close() {
    for (int level = 1; level <= LevelCount; ++level)
        m_lists[level].clearAll();
    m_opened = false;
    m_modified = false;
    m_foreign = false;
    m_file.reset();
}
