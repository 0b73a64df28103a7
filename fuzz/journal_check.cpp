/*
 * Feeds arbitrary bytes to the journal parser and tests what comes back, returning an empty string
 * when all holds and a description of the first fault otherwise. The bytes are parsed once, and
 * that reading is compared with its own re-encoding and with readings of shortened copies. Its
 * records are then played onto a database filled with known questions, which must either refuse
 * them unchanged or take them and still save. The database file in the scratch place is emptied
 * before each such run, so no run sees what an earlier one saved.
 */
#include "journal_check.h"

#include "catalogue/catalogue.h"
#include "core/journal.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace fuzzcheck {
namespace {

// Three questions in each level, so that records can find questions to change, delete and move.
Levels StartLevels() {
    Levels levels;
    for (int l = 0; l < LevelCount; ++l)
        for (int i = 0; i < 3; ++i) {
            // Level and index make every question text distinct, from "pitanje 00" to "pitanje
            // 32".
            const std::string q = "pitanje " + std::to_string(l) + std::to_string(i);
            levels[static_cast<size_t>(l)].push_back(
                {q, "da", "ne", "mozda", "nikad", "", "", "", ""});
        }
    return levels;
}

void Fill(Database& db, const Levels& levels) {
    // Database lists are numbered from 1, the levels array from 0.
    for (int l = 1; l <= LevelCount; ++l)
        for (const QuestionTexts& t : levels[static_cast<size_t>(l - 1)])
            db.list(l).add({t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8]});
}

// The records and marks of a reading, encoded again in the order they were read.
std::string Reencoded(const journal::Reading& r) {
    std::string out;
    size_t mark = 0;
    // The loop goes one past the last record so that marks standing after it are written too: with
    // two records and marks whose before is 0 and 2, the order is mark, record, record, mark.
    for (size_t i = 0; i <= r.records.size(); ++i) {
        for (; mark < r.marks.size() && r.marks[mark].before == i; ++mark)
            out += r.marks[mark].saved ? journal::encodeSavedMark(r.marks[mark].file)
                                       : journal::encodeDroppedMark();
        if (i < r.records.size())
            out += journal::encodeRecord(r.records[i]);
    }
    return out;
}

bool IsPrefix(const std::vector<JournalRecord>& part, const std::vector<JournalRecord>& whole) {
    // The sizes are compared first because std::equal reads as many elements of whole as part has.
    return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

// Whatever the bytes, reading them gives back what they hold.
std::string CheckReading(const std::string& bytes, const journal::Reading& r) {
    using State = journal::Reading::State;
    if (r.state != State::Read && r.state != State::Damaged) {
        if (!r.records.empty() || !r.marks.empty())
            return "a record file read as holding nothing gave records";
        return {};
    }
    // This must come before the comparison below, whose length would wrap round if wholeEnd were
    // less than the header size.
    if (r.wholeEnd < journal::HeaderSize || r.wholeEnd > bytes.size())
        return "the end of the whole records lies outside the file";
    if (bytes.compare(journal::HeaderSize, r.wholeEnd - journal::HeaderSize, Reencoded(r)) != 0)
        return "the records read do not encode to the bytes they were read from";
    if (r.state == State::Read && !r.tornTail && r.wholeEnd != bytes.size())
        return "bytes after the whole records were neither torn nor damage";
    if (r.state == State::Damaged && r.tornTail)
        return "a damaged record file was also said to be torn";
    // The cuts below are tried only on readings without damage, since they expect prefixes free of
    // it.
    if (r.state == State::Damaged)
        return {};

    // Cut at the end of any record, the file holds a prefix of the records and no damage.
    std::vector<size_t> ends = {journal::HeaderSize};
    {
        // Walks marks and records in the same order as Reencoded, adding up encoded sizes, so ends
        // gets the header's end and then the end of each item.
        size_t at = journal::HeaderSize;
        size_t mark = 0;
        for (size_t i = 0; i <= r.records.size(); ++i) {
            for (; mark < r.marks.size() && r.marks[mark].before == i; ++mark)
                ends.push_back(at += r.marks[mark].saved
                                         ? journal::encodeSavedMark(r.marks[mark].file).size()
                                         : journal::encodeDroppedMark().size());
            if (i < r.records.size())
                ends.push_back(at += journal::encodeRecord(r.records[i]).size());
        }
    }
    // Tries the first, middle and last boundary, so the cost stays at three parses however many
    // records there are; with four ends these are indexes 0, 2 and 3.
    for (size_t k : {ends.front(), ends[ends.size() / 2], ends.back()}) {
        const journal::Reading cut = journal::parse(bytes.substr(0, k));
        if (cut.state == State::Damaged || cut.tornTail || !IsPrefix(cut.records, r.records))
            return "a record file cut at the end of a record read as " +
                   std::string(cut.state == State::Damaged ? "damaged" : "something else");
    }
    // Cut one byte into its last record: torn, and the records before it are read.
    if (ends.size() >= 2 && ends.back() > ends[ends.size() - 2] + 1) {
        const journal::Reading cut = journal::parse(bytes.substr(0, ends.back() - 1));
        if (!IsPrefix(cut.records, r.records))
            return "a record file cut inside its last record gave other records";
    }
    return {};
}

void WriteFile(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // A short write counts as failure too. It throws instead of returning a fault, because it says
    // nothing about the bytes under test.
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
    ::close(fd);
}

// The records are applied only as the check allows, all or nothing, and what they leave can be
// saved.
std::string CheckApplying(const Scratch& scratch, const journal::Reading& r) {
    if (r.records.empty())
        return {};
    Database db;
    DatabaseFile dbFile(db);
    if (!dbFile.open(scratch.DatabaseFile(), DatabaseFile::Reading::AtOnce).holdsFile())
        return "the scratch database could not be opened";
    // The lists must hold exactly the start levels, or the later comparison with start would fail
    // for questions the records never touched.
    for (int l = 1; l <= LevelCount; ++l)
        db.list(l).clearAll();
    const Levels start = StartLevels();
    Fill(db, start);
    // The check has to run before apply, while the lists are still as filled; afterwards it would
    // judge the records against changed lists.
    const auto checked = journal::check(db, r.records);
    const auto applied = journal::apply(db, r.records);
    if (checked.ok() != applied.ok())
        return "apply and check disagree about the records";
    if (!checked) {
        if (!(checked.error() == applied.error()))
            return "apply and check disagree about why: " + catalogue::words(checked.error());
        const journal::Mismatch& m = checked.error();
        // Records are counted from 1 here: of three records, a mismatch must name 1, 2 or 3 and
        // give 3 as the total.
        if (m.record < 1 || m.record > r.records.size() || m.records != r.records.size())
            return "a refused record was not named: " + catalogue::words(m);
        if (Snapshot(db) != start)
            return "refused records changed the lists";
        return {};
    }
    db.markAsModified();
    const SaveResult saved = dbFile.save();
    if (!saved.saved())
        return "records that passed the check left a database that cannot be saved: " +
               catalogue::notice(saved).text;
    return {};
}

} // namespace

std::string CheckJournal(const Scratch& scratch, const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const journal::Reading r = journal::parse(bytes);
    // Records are applied only once the reading has proved consistent; those read ahead of damage
    // go on to be applied as well.
    if (std::string fault = CheckReading(bytes, r); !fault.empty())
        return fault;
    // An empty database file: the database opens it and writes the empty database first.
    WriteFile(scratch.DatabaseFile(), {});
    return CheckApplying(scratch, r);
}

} // namespace fuzzcheck
