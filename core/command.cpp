// The commands as values and their one check.
#include "command.h"

#include "questionlist.h"
#include "validation.h"

#include <utility>

namespace {

// Fields not passed here keep Command's defaults: question stays empty unless one is given, and
// questions stays null until restoreLevel fills it.
Command Made(CommandKind kind, int level, int index, int target, Question question = {}) {
    Command c;
    c.kind = kind;
    c.level = level;
    c.index = index;
    c.target = target;
    c.question = std::move(question);
    return c;
}

} // namespace

Command Command::add(int level, int index, Question question) {
    return Made(CommandKind::Add, level, index, 0, std::move(question));
}

Command Command::change(int level, int index, Question question) {
    return Made(CommandKind::Change, level, index, 0, std::move(question));
}

// Only the category is filled in and the other texts stay empty, so CheckTexts must look at no
// other field for this kind.
Command Command::setCategory(int level, int index, Text category) {
    Command c = Made(CommandKind::SetCategory, level, index, 0);
    c.question.Kategorija = std::move(category);
    return c;
}

Command Command::remove(int level, int index) {
    return Made(CommandKind::Delete, level, index, 0);
}

// Index 0 is only a filler that gets past the negative index test; DeleteAll needs no question
// there, so an empty level is accepted too.
Command Command::removeAll(int level) {
    return Made(CommandKind::DeleteAll, level, 0, 0);
}

Command Command::move(int level, int index, int target) {
    return Made(CommandKind::Move, level, index, target);
}

Command Command::insert(int level, int index, Question question) {
    return Made(CommandKind::Insert, level, index, 0, std::move(question));
}

Command Command::rewrite(int level, int index, Question question) {
    return Made(CommandKind::Rewrite, level, index, 0, std::move(question));
}

Command Command::moveBack(int level, int index, int target) {
    return Made(CommandKind::MoveBack, level, index, target);
}

// The count is read before the list is moved into the command, as questions is null after the
// move. A null list counts as 0. Index then carries the number on to checkCommand and
// countCommand, which never open the list.
Command Command::restoreLevel(int level, std::shared_ptr<QuestionList> questions) {
    Command c = Made(CommandKind::RestoreLevel, level, questions ? questions->count() : 0, 0);
    c.questions = std::move(questions);
    return c;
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
    const bool whole = c.kind != CommandKind::SetCategory;
    // SetCategory starts at the last field, the category; with nine fields that is f = 8 alone.
    for (int f = whole ? 0 : RecordFields - 1; f < RecordFields; ++f) {
        const size_t size = c.question.field(f).size();
        const size_t most = typed ? maxEntryLength(f) : MaxTextBytes;
        // A text of exactly the limit passes. Lengths are checked for the whole command before
        // missing texts, so a command with both faults is refused as TextTooLong.
        if (size > most) {
            Refusal r = Refused(Refusal::Reason::TextTooLong, c.level);
            r.field = f;
            r.size = size;
            r.most = most;
            return r;
        }
    }
    // What the user types must have the required texts; what an undo puts back is what was there.
    const bool required = c.kind == CommandKind::Add || c.kind == CommandKind::Change;
    // This does not follow typed: Change is held to the file's lengths yet still needs its
    // required texts, while SetCategory may leave the category empty.
    if (required)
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
    // This comes first because level indexes counts just below. The refusal keeps level 0, as
    // there may be no valid level to name.
    if (!ValidLevel(c.level) || c.index < 0)
        return Refused(Reason::NotACommand);
    const int count = counts[static_cast<size_t>(c.level)];
    // With count 3, indexes 0 to 2 are there; 3 is the place a new question would take.
    const bool there = c.index < count;
    switch (c.kind) {
    case CommandKind::Add:
        if (levelIsFull(count))
            return Refused(Reason::LevelFull, c.level);
        // In a run of commands, counts must be brought up to date by countCommand after each one:
        // with 5 questions the first Add has index 5, and the next passes only with index 6.
        if (c.index != count)
            return Refused(Reason::NotAtEnd, c.level);
        return CheckTexts(c, true);
    case CommandKind::Change:
    case CommandKind::SetCategory:
        return there ? CheckTexts(c, false) : Refused(Reason::NoSuchQuestion, c.level);
    case CommandKind::Delete:
        return there ? Refusal() : Refused(Reason::NoSuchQuestion, c.level);
    case CommandKind::DeleteAll:
        return {};
    case CommandKind::Move:
        if (!there)
            return Refused(Reason::NoSuchQuestion, c.level);
        // The target must be known valid before it indexes counts for the room test.
        if (!ValidLevel(c.target) || c.target == c.level)
            return Refused(Reason::NoSuchTarget, c.level);
        if (levelIsFull(counts[static_cast<size_t>(c.target)]))
            return Refused(Reason::LevelFull, c.target);
        return {};
    case CommandKind::Insert:
        if (levelIsFull(count))
            return Refused(Reason::LevelFull, c.level);
        // Unlike the kinds that need an existing question, index may equal count here, so a
        // question deleted from the end can go back there.
        return c.index <= count ? CheckTexts(c, false) : Refused(Reason::NoSuchQuestion, c.level);
    case CommandKind::Rewrite:
        return there ? CheckTexts(c, false) : Refused(Reason::NoSuchQuestion, c.level);
    case CommandKind::MoveBack:
        if (!ValidLevel(c.target) || c.target == c.level)
            return Refused(Reason::NoSuchTarget, c.level);
        // The question comes out of target, so an empty target is what the refusal names.
        if (counts[static_cast<size_t>(c.target)] == 0)
            return Refused(Reason::NoSuchQuestion, c.target);
        if (levelIsFull(count))
            return Refused(Reason::LevelFull, c.level);
        return c.index <= count ? Refusal() : Refused(Reason::NoSuchQuestion, c.level);
    case CommandKind::RestoreLevel:
        // Index is a number of questions here, so it may equal MaxQuestionsPerLevel.
        if (count != 0)
            return Refused(Reason::LevelNotEmpty, c.level);
        return c.index <= MaxQuestionsPerLevel ? Refusal() : Refused(Reason::LevelFull, c.level);
    }
    // Reached only by a kind that is none of the enumerators.
    return Refused(Reason::NotACommand);
}

// Nothing is checked again here, so level and target must already have passed checkCommand against
// these same counts. Move and MoveBack with the same level and target cancel out: from 5 in level
// 1 and 2 in level 3, a Move gives 4 and 3, and MoveBack gives 5 and 2 again.
void countCommand(const Command& c, LevelCounts& counts) {
    int& count = counts[static_cast<size_t>(c.level)];
    switch (c.kind) {
    case CommandKind::Add:
        ++count;
        break;
    case CommandKind::Delete:
        --count;
        break;
    case CommandKind::DeleteAll:
        count = 0;
        break;
    case CommandKind::Move:
        --count;
        ++counts[static_cast<size_t>(c.target)];
        break;
    case CommandKind::Insert:
        ++count;
        break;
    case CommandKind::MoveBack:
        ++count;
        --counts[static_cast<size_t>(c.target)];
        break;
    case CommandKind::RestoreLevel:
        // Plain assignment is enough, since the check let the command through only for an empty
        // level.
        count = c.index;
        break;
    case CommandKind::Change:
    case CommandKind::SetCategory:
    case CommandKind::Rewrite:
        break;
    }
}
