// The record of unsaved changes: the commands it holds checked and applied again, and the writer
// that keeps it beside the database while changes are unsaved.
#include "journal.h"

#include "checks.h"
#include "database.h"
#include "datestamp.h"
#include "limits.h"
#include "questionlist.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using journal::Mismatch;

Mismatch NotOurs() {
    return {};
}

Mismatch Refused(int level, int index, const Refusal& refusal) {
    Mismatch m;
    m.kind = Mismatch::Kind::Refused;
    m.level = level;
    m.index = index;
    m.refusal = refusal;
    return m;
}

Mismatch Refused(const Command& c, const Refusal& refusal) {
    return Refused(c.level, c.index, refusal);
}

// The records walked in order as the replay applies them: the counts of the levels, what each
// delete of all a level's questions took (which a later RestoreLevel gives back), and the parts
// gathered for a RestoreFromParts. With a database, it also applies each record; without one it
// only checks them, on the counts.
class Replay : public StoreListener {
public:
    Replay(const Database& db, Database* applying) : m_counts(db.counts()), m_db(applying) {
        if (m_db)
            m_db->addListener(this);
    }
    ~Replay() override {
        if (m_db)
            m_db->removeListener(this);
    }
    Replay(const Replay&) = delete;
    Replay& operator=(const Replay&) = delete;

    // Checks the next record against what the ones before it left, and applies it when applying;
    // none, or why it cannot be applied.
    std::optional<Mismatch> step(const JournalRecord& r) {
        if (r.kind == RecordKind::LevelPart)
            return part(r);
        if (r.kind == RecordKind::RestoreFromParts)
            return restoreFromParts(r);
        // Parts that no RestoreFromParts took (a write cut short) are left behind.
        dropParts();
        std::optional<Command> c = journal::commandOf(r);
        if (!c)
            return NotOurs();
        std::vector<Removed>& deleted = m_deleted[static_cast<size_t>(c->level)];
        if (c->kind == CommandKind::RestoreLevel &&
            (deleted.empty() || deleted.back().count != c->index)) {
            Mismatch m;
            m.kind = Mismatch::Kind::NothingToUndo;
            m.level = c->level;
            return m;
        }
        if (const Refusal refusal = checkCommand(*c, m_counts); refusal.refused())
            return Refused(*c, refusal);
        if (c->kind == CommandKind::DeleteAll)
            deleted.push_back({m_counts[static_cast<size_t>(c->level)], nullptr});
        if (c->kind == CommandKind::RestoreLevel) {
            c->questions = std::move(deleted.back().questions);
            deleted.pop_back();
        }
        countCommand(*c, m_counts);
        if (m_db)
            m_db->apply(*c);
        return std::nullopt;
    }

    void levelRemoved(int level, const std::shared_ptr<QuestionList>& removed) override {
        m_deleted[static_cast<size_t>(level)].back().questions = removed;
    }

private:
    std::optional<Mismatch> part(const JournalRecord& r) {
        if (r.index == 0) {
            dropParts();
            m_partsLevel = r.level;
        }
        const int questions = static_cast<int>(r.texts.size()) / RecordFields;
        if (r.level != m_partsLevel || r.index != m_partsCount ||
            m_partsCount + questions > MaxQuestionsPerLevel)
            return NotOurs();
        for (size_t t = 0; t < r.texts.size(); ++t)
            if (r.texts[t].size() > MaxTextBytes) {
                Refusal refusal;
                refusal.reason = Refusal::Reason::TextTooLong;
                refusal.level = r.level;
                refusal.field = static_cast<int>(t % RecordFields);
                refusal.size = r.texts[t].size();
                refusal.most = MaxTextBytes;
                return Refused(r.level, r.index, refusal);
            }
        m_partsCount += questions;
        if (m_db) {
            if (!m_parts)
                m_parts = std::make_shared<QuestionList>();
            for (int q = 0; q < questions; ++q) {
                Question question;
                for (int f = 0; f < RecordFields; ++f)
                    question.field(f) = r.texts[static_cast<size_t>(q * RecordFields + f)];
                m_parts->add(std::move(question));
            }
        }
        return std::nullopt;
    }

    std::optional<Mismatch> restoreFromParts(const JournalRecord& r) {
        const bool gathered = r.level == m_partsLevel && r.index == m_partsCount;
        if (!gathered && !(r.index == 0 && m_partsLevel == 0))
            return NotOurs();
        Command c = Command::restoreLevel(r.level, nullptr);
        c.index = r.index;
        if (const Refusal refusal = checkCommand(c, m_counts); refusal.refused())
            return Refused(c, refusal);
        countCommand(c, m_counts);
        if (m_db) {
            c.questions = m_parts ? std::move(m_parts) : std::make_shared<QuestionList>();
            m_db->apply(c);
        }
        dropParts();
        return std::nullopt;
    }

    void dropParts() {
        m_partsLevel = 0;
        m_partsCount = 0;
        m_parts.reset();
    }

    // A delete of all a level's questions: how many it took, and (when applying) the records.
    struct Removed {
        int count = 0;
        std::shared_ptr<QuestionList> questions;
    };
    LevelCounts m_counts;
    Database* m_db;
    std::array<std::vector<Removed>, LevelCount + 1> m_deleted;
    int m_partsLevel = 0;
    int m_partsCount = 0;
    std::shared_ptr<QuestionList> m_parts;
};

} // namespace

namespace journal {

RecordKind recordKindOf(CommandKind kind) {
    switch (kind) {
    case CommandKind::Add:
        return RecordKind::Add;
    case CommandKind::Change:
        return RecordKind::Change;
    case CommandKind::SetCategory:
        return RecordKind::SetCategory;
    case CommandKind::Delete:
        return RecordKind::Delete;
    case CommandKind::DeleteAll:
        return RecordKind::DeleteAll;
    case CommandKind::Move:
        return RecordKind::Move;
    case CommandKind::Insert:
        return RecordKind::Insert;
    case CommandKind::Rewrite:
        return RecordKind::Rewrite;
    case CommandKind::MoveBack:
        return RecordKind::MoveBack;
    case CommandKind::RestoreLevel:
        return RecordKind::RestoreLevel;
    }
    return RecordKind::Add; // not reached: every command is named above
}

std::optional<CommandKind> commandKindOf(RecordKind kind) {
    switch (kind) {
    case RecordKind::Add:
        return CommandKind::Add;
    case RecordKind::Change:
        return CommandKind::Change;
    case RecordKind::SetCategory:
        return CommandKind::SetCategory;
    case RecordKind::Delete:
        return CommandKind::Delete;
    case RecordKind::DeleteAll:
        return CommandKind::DeleteAll;
    case RecordKind::Move:
        return CommandKind::Move;
    case RecordKind::Insert:
        return CommandKind::Insert;
    case RecordKind::Rewrite:
        return CommandKind::Rewrite;
    case RecordKind::MoveBack:
        return CommandKind::MoveBack;
    case RecordKind::RestoreLevel:
        return CommandKind::RestoreLevel;
    case RecordKind::LevelPart:
    case RecordKind::RestoreFromParts:
        break;
    }
    return std::nullopt;
}

std::optional<Command> commandOf(const JournalRecord& r) {
    const std::optional<CommandKind> kind = commandKindOf(r.kind);
    const int texts = textCount(static_cast<int>(r.kind));
    if (!kind || texts < 0 || static_cast<int>(r.texts.size()) != texts)
        return std::nullopt;
    Command c;
    c.kind = *kind;
    c.level = r.level;
    c.index = r.index;
    c.target = r.kind == RecordKind::Move || r.kind == RecordKind::MoveBack ? r.target : 0;
    if (r.kind == RecordKind::SetCategory)
        c.question.Kategorija = r.texts[0];
    else
        for (int f = 0; f < texts; ++f)
            c.question.field(f) = r.texts[static_cast<size_t>(f)];
    return c;
}

JournalRecord recordOf(const Command& c) {
    JournalRecord r;
    r.kind = recordKindOf(c.kind);
    r.level = c.level;
    r.index = c.index;
    r.target = c.kind == CommandKind::Move || c.kind == CommandKind::MoveBack ? c.target : 0;
    const int texts = textCount(static_cast<int>(r.kind));
    if (texts == 1)
        r.texts.push_back(c.question.Kategorija.str());
    else
        for (int f = 0; f < texts; ++f)
            r.texts.push_back(c.question.field(f).str());
    return r;
}

Result<void, Mismatch> check(const Database& db, const std::vector<JournalRecord>& records) {
    // On the counts alone: where the records before each one leave the lists.
    Replay replay(db, nullptr);
    for (size_t i = 0; i < records.size(); ++i)
        if (std::optional<Mismatch> refused = replay.step(records[i])) {
            refused->record = i + 1;
            refused->records = records.size();
            return failWith(*refused);
        }
    return {};
}

Result<void, Mismatch> apply(Database& db, const std::vector<JournalRecord>& records) {
    // Every record is checked first; only then is anything changed.
    if (auto checked = check(db, records); !checked)
        return checked;
    Replay replay(db, &db);
    for (const JournalRecord& r : records)
        (void)replay.step(r);
    return {};
}

} // namespace journal

ChangeJournal::ChangeJournal(DatabaseFile& file, FileOps& ops)
    : m_file(file), m_db(file.database()), m_ops(ops) {}

ChangeJournal::~ChangeJournal() {
    closeFile();
}

std::string ChangeJournal::path() const {
    return m_file.held() ? pathFor(m_file.held()->fileName()) : std::string();
}

void ChangeJournal::aboutToApply(const Command& command) {
    if (m_replaying || m_failed || !m_file.held())
        return;
    std::string bytes = recordBytes(command);
    const bool first = m_fd < 0;
    if (first) {
        struct stat st;
        if (m_ops.fstat(m_file.held()->descriptor(), &st) != 0) {
            fail(errno);
            return;
        }
        m_path = path();
        m_end = 0;
        m_fd = retried([&] {
            return m_ops.open(m_path.c_str(),
                              O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
        });
        if (m_fd < 0) {
            fail(errno);
            return;
        }
        bytes = journal::encodeHeader(FileIdentity::of(st), time(nullptr)) + bytes;
    }
    write(bytes, first);
}

std::string ChangeJournal::recordBytes(const Command& c) {
    int& deleted = m_deletedLevels[static_cast<size_t>(c.level)];
    if (c.kind == CommandKind::DeleteAll)
        ++deleted;
    if (c.kind != CommandKind::RestoreLevel)
        return journal::encodeRecord(journal::recordOf(c));
    // The delete this gives back is in the record: it is named, and the replay takes its
    // questions from there. Otherwise (it came before a save) the questions are written out.
    if (deleted > 0) {
        --deleted;
        return journal::encodeRecord(journal::recordOf(c));
    }
    std::vector<std::string> texts;
    texts.reserve(static_cast<size_t>(c.questions->count()) * RecordFields);
    for (int i = 0; i < c.questions->count(); ++i)
        for (int f = 0; f < RecordFields; ++f)
            texts.push_back(c.questions->at(i)->field(f).str());
    std::string bytes;
    for (const JournalRecord& r : journal::levelRecords(c.level, texts))
        bytes += journal::encodeRecord(r);
    return bytes;
}

void ChangeJournal::aboutToReplace(const struct stat& newFile) {
    // Written only into a record that is being written: one that failed has told the user so.
    if (m_fd >= 0)
        write(journal::encodeSavedMark(FileIdentity::of(newFile)), false);
    // A start that finds this file under the name replays only what comes after the mark.
    m_deletedLevels = {};
}

bool ChangeJournal::write(const std::string& bytes, bool first) {
    // A record larger than a start reads is never written: the user is told to save instead.
    if (m_end + bytes.size() > journal::MaxFileBytes) {
        fail(EFBIG);
        return false;
    }
    if (const int err = writeAll(m_ops, m_fd, bytes.data(), bytes.size(), m_end)) {
        fail(err);
        return false;
    }
    if (retried([&] { return m_ops.fdatasync(m_fd); }) != 0) {
        fail(errno);
        return false;
    }
    // The record's name must outlive a power cut as well as its bytes.
    if (first)
        syncDirectoryOf(m_ops, m_path);
    m_end += bytes.size();
    return true;
}

void ChangeJournal::fail(int err) {
    const int cause = err;
    if (m_fd >= 0) {
        if (m_end == 0) {
            // Not one record was written: there is nothing to keep.
            closeFile();
            retried([&] { return m_ops.unlink(m_path.c_str()); });
        } else {
            // What was recorded before stays, whole: the part of the record that failed goes.
            retried([&] { return m_ops.ftruncate(m_fd, static_cast<off_t>(m_end)); });
            retried([&] { return m_ops.fdatasync(m_fd); });
            closeFile();
        }
    }
    m_failed = true;
    if (m_onFailure)
        m_onFailure({m_path.empty() ? path() : m_path, cause});
}

// Can be called repeatedly, since -1 marks the file as closed; isWriting and the first-change test
// in aboutToChange rely on that mark. The close is not retried: on Linux the descriptor is gone
// even after an interrupted close.
void ChangeJournal::closeFile() {
    if (m_fd >= 0)
        m_ops.close(m_fd);
    m_fd = -1;
}

bool ChangeJournal::appendMark(const std::string& bytes) {
    if (m_fd < 0)
        m_fd = retried([&] {
            return m_ops.open(m_path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0);
        });
    if (m_fd < 0)
        return false;
    const bool written = writeAll(m_ops, m_fd, bytes.data(), bytes.size(), m_end) == 0 &&
                         retried([&] {
                             return m_ops.ftruncate(m_fd, static_cast<off_t>(m_end + bytes.size()));
                         }) == 0 &&
                         retried([&] { return m_ops.fdatasync(m_fd); }) == 0;
    if (written)
        m_end += bytes.size();
    return written;
}

Result<void, ChangeJournal::DiscardFailure> ChangeJournal::discard() {
    Result<void, DiscardFailure> removed;
    if (!m_path.empty()) {
        if (retried([&] { return m_ops.unlink(m_path.c_str()); }) == 0 || errno == ENOENT) {
            // Dropped or saved changes must not come back after a power cut.
            syncDirectoryOf(m_ops, m_path);
        } else {
            // The folder keeps it (it cannot be written): the record says itself that its changes
            // are gone, so that no start offers them back.
            const int err = errno;
            const bool marked = appendMark(journal::encodeDroppedMark());
            removed = failWith(DiscardFailure{m_path, err, marked});
        }
    }
    closeFile();
    m_path.clear();
    m_end = 0;
    m_failed = false;
    m_deletedLevels = {};
    return removed;
}

void ChangeJournal::release() {
    m_deletedLevels = {};
    closeFile();
    m_path.clear();
    m_end = 0;
    m_failed = false;
}

std::string ChangeJournal::setAside(const std::string& path) {
    const std::string stamp = path + SetAsideSeparator + dateStamp();
    for (int n = 1; n < 100; ++n) {
        const std::string aside = n == 1 ? stamp : stamp + "-" + std::to_string(n);
        // A second link, then the first goes: an aside name already there is never replaced.
        if (retried([&] { return m_ops.link(path.c_str(), aside.c_str()); }) == 0) {
            retried([&] { return m_ops.unlink(path.c_str()); });
            syncDirectoryOf(m_ops, path);
            return aside;
        }
        if (errno == EEXIST)
            continue;
        // A file system without hard links (FAT on a memory stick): a rename, to a name that is
        // free (nobody else writes here while the database is held).
        struct stat st;
        if (::lstat(aside.c_str(), &st) == 0)
            continue;
        if (retried([&] { return m_ops.rename(path.c_str(), aside.c_str()); }) == 0) {
            syncDirectoryOf(m_ops, path);
            return aside;
        }
        break;
    }
    return {};
}

ChangeJournal::Found ChangeJournal::find() {
    Found found;
    if (!m_file.held())
        return found;
    const std::string p = path();
    found.path = p;
    found.fileName = m_file.held()->fileName();
    found.reading = journal::read(m_ops, p);
    const auto keptAside = [&](Found::Why why) {
        found.aside = setAside(p);
        found.what = Found::What::SetAside;
        found.why = why;
    };
    journal::Reading& reading = found.reading;
    switch (reading.state) {
    case journal::Reading::State::Missing:
        break;
    case journal::Reading::State::Empty:
        // Cut before its first record was whole: no command had taken effect.
        retried([&] { return m_ops.unlink(p.c_str()); });
        break;
    case journal::Reading::State::Unreadable:
        keptAside(Found::Why::Unreadable);
        break;
    case journal::Reading::State::NotAFile:
        keptAside(Found::Why::NotAFile);
        break;
    case journal::Reading::State::TooLarge:
        keptAside(Found::Why::TooLarge);
        break;
    case journal::Reading::State::Damaged:
        keptAside(Found::Why::Damaged);
        break;
    case journal::Reading::State::Read: {
        // A level given back is written as its parts and the record that takes them, in one
        // write: parts with no such record after them are an entry cut short, which never took
        // effect.
        const size_t marked = reading.marks.empty() ? 0 : reading.marks.back().before;
        const size_t whole = reading.records.size();
        while (reading.records.size() > marked &&
               reading.records.back().kind == RecordKind::LevelPart)
            reading.records.pop_back();
        const bool cut = reading.records.size() < whole;
        struct stat st;
        size_t first = 0;
        const bool ofThisFile = m_ops.fstat(m_file.held()->descriptor(), &st) == 0 &&
                                journal::pendingFrom(reading, FileIdentity::of(st), first);
        if (!ofThisFile)
            journal::pendingFrom(reading, FileIdentity{}, first);
        // Changes that a save put in the file (a kill before the record went) or that the user
        // dropped are not offered again, and the record goes without a word.
        const bool nothingLeft = first == reading.records.size();
        if (nothingLeft && cut) {
            // The cut entry is kept aside as the crash left it (it holds the questions that were
            // being given back), with no question: there is nothing to apply.
            found.aside = setAside(p);
            break;
        }
        if (nothingLeft) {
            retried([&] { return m_ops.unlink(p.c_str()); });
            break;
        }
        if (!ofThisFile) {
            keptAside(Found::Why::Changed);
            break;
        }
        reading.records.erase(reading.records.begin(),
                              reading.records.begin() + static_cast<std::ptrdiff_t>(first));
        // Checked before the user is asked: a Yes must bring back what it offers, whole.
        if (const auto checked = journal::check(m_db, reading.records); !checked) {
            found.mismatch = checked.error();
            keptAside(Found::Why::DoesNotFit);
            break;
        }
        found.what = Found::What::Belongs;
        // Ours from now on: a No removes it (discard), a Yes goes on writing it (restore).
        m_path = p;
        m_end = reading.wholeEnd;
        break;
    }
    }
    return found;
}

Result<void, ChangeJournal::RestoreFailure>
ChangeJournal::restore(const journal::Reading& reading) {
    const std::string p = path();
    // The commands are in the record already: applied again, they are not written again.
    m_replaying = true;
    const auto applied = journal::apply(m_db, reading.records);
    m_replaying = false;
    if (!applied)
        return failWith(RestoreFailure{applied.error(), p, setAside(p)});
    // Deletes replayed are not counted: what the window undoes from here on it did itself.
    m_deletedLevels = {};
    // The same record goes on: a torn last record is cut off first, so that what follows it is
    // read back.
    closeFile();
    m_path = p;
    m_failed = false;
    m_fd = retried([&] { return m_ops.open(p.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0); });
    if (m_fd < 0) {
        fail(errno);
        return {};
    }
    m_end = reading.wholeEnd;
    if (reading.tornTail &&
        (retried([&] { return m_ops.ftruncate(m_fd, static_cast<off_t>(m_end)); }) != 0 ||
         retried([&] { return m_ops.fdatasync(m_fd); }) != 0))
        fail(errno);
    return {};
}
