// The commands as values and their one check.
#include "command.h"

#include "validation.h"

#include <utility>

Command Command::add(int level, int index, Question question) {
    return {ChangeKind::Add, level, index, 0, std::move(question)};
}

Command Command::change(int level, int index, Question question) {
    return {ChangeKind::Change, level, index, 0, std::move(question)};
}

Command Command::setCategory(int level, int index, Text category) {
    Command c{ChangeKind::SetCategory, level, index, 0, {}};
    c.question.Kategorija = std::move(category);
    return c;
}

Command Command::remove(int level, int index) {
    return {ChangeKind::Delete, level, index, 0, {}};
}

Command Command::removeAll(int level) {
    return {ChangeKind::DeleteAll, level, 0, 0, {}};
}

Command Command::move(int level, int index, int target) {
    return {ChangeKind::Move, level, index, target, {}};
}

namespace {

bool ValidLevel(int level) {
    return level >= 1 && level <= LevelCount;
}

Refusal Refused(Refusal::Reason reason, int level = 0) {
    Refusal r;
    r.reason = reason;
    r.level = level;
    return r;
}

// The texts of a command: none longer than typed (the entry boxes) or the file allows, then the
// required ones given.
Refusal CheckTexts(const Command& c, bool typed) {
    const bool whole = c.kind == ChangeKind::Add || c.kind == ChangeKind::Change;
    for (int f = whole ? 0 : RecordFields - 1; f < RecordFields; ++f) {
        const size_t size = c.question.field(f).size();
        const size_t most = typed ? maxEntryLength(f) : MaxTextBytes;
        if (size > most) {
            Refusal r = Refused(Refusal::Reason::TextTooLong, c.level);
            r.field = f;
            r.size = size;
            r.most = most;
            return r;
        }
    }
    if (whole)
        for (int f = 0; f < RecordFields; ++f)
            if (isRequiredField(f) && c.question.field(f).empty()) {
                Refusal r = Refused(Refusal::Reason::TextMissing, c.level);
                r.field = f;
                return r;
            }
    return {};
}

} // namespace

Refusal checkCommand(const Command& c, const LevelCounts& counts) {
    using Reason = Refusal::Reason;
    if (!ValidLevel(c.level) || c.index < 0)
        return Refused(Reason::NotACommand);
    const int count = counts[static_cast<size_t>(c.level)];
    const bool there = c.index < count;
    switch (c.kind) {
    case ChangeKind::Add:
        if (levelIsFull(count))
            return Refused(Reason::LevelFull, c.level);
        if (c.index != count)
            return Refused(Reason::NotAtEnd, c.level);
        return CheckTexts(c, true);
    case ChangeKind::Change:
    case ChangeKind::SetCategory:
        return there ? CheckTexts(c, false) : Refused(Reason::NoSuchQuestion, c.level);
    case ChangeKind::Delete:
        return there ? Refusal() : Refused(Reason::NoSuchQuestion, c.level);
    case ChangeKind::DeleteAll:
        return {};
    case ChangeKind::Move:
        if (!there)
            return Refused(Reason::NoSuchQuestion, c.level);
        if (!ValidLevel(c.target) || c.target == c.level)
            return Refused(Reason::NoSuchTarget, c.level);
        if (levelIsFull(counts[static_cast<size_t>(c.target)]))
            return Refused(Reason::LevelFull, c.target);
        return {};
    }
    return Refused(Reason::NotACommand);
}

void countCommand(const Command& c, LevelCounts& counts) {
    int& count = counts[static_cast<size_t>(c.level)];
    switch (c.kind) {
    case ChangeKind::Add:
        ++count;
        break;
    case ChangeKind::Delete:
        --count;
        break;
    case ChangeKind::DeleteAll:
        count = 0;
        break;
    case ChangeKind::Move:
        --count;
        ++counts[static_cast<size_t>(c.target)];
        break;
    case ChangeKind::Change:
    case ChangeKind::SetCategory:
        break;
    }
}
