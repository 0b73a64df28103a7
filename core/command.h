#pragma once
// The six commands on questions as values (a new question, its texts changed, its category set, it
// deleted, every question of a level deleted, it moved to another level) and the one check every
// command passes before it is applied: a level that exists, a question that is there, a level with
// room, texts the file and the entry boxes take. The database applies commands (Database::apply)
// and tells its listeners what changed; the window, the record of unsaved changes and its replay,
// and the tool's import all speak in these values, so that each rule is written here once.
#include "limits.h"
#include "question.h"

#include <array>
#include <cstddef>
#include <memory>

class QuestionList;

// The questions each level holds: counts[1] to counts[4] (counts[0] is not used).
using LevelCounts = std::array<int, LevelCount + 1>;

// A level takes no more questions: the file counts a level's questions in 16 bits.
constexpr bool levelIsFull(int count) {
    return count >= MaxQuestionsPerLevel;
}

// The commands. The first six are the user's; the last four put back what one of those took, for
// an undo. The record of unsaved changes writes each under a byte of its own (journal.h maps them).
enum class CommandKind {
    Add,          // a new question at the end of the level
    Change,       // the nine texts of a question rewritten
    SetCategory,  // the category of a question set
    Delete,       // a question freed
    DeleteAll,    // every question of the level freed
    Move,         // a question appended to another level and freed here
    Insert,       // a question put back at index (the undo of a delete)
    Rewrite,      // the nine texts of a question put back (the undo of a change)
    MoveBack,     // the last question of target put back at index here (the undo of a move)
    RestoreLevel, // the level, empty, gets back the questions a delete of all of them took
};

// One command. Levels are numbered 1..4; index is where the question stands in its level (its
// place in the store, not the row it is shown in); for Add it is the index the new question will
// have, the level's count. The last four put back what one of the six took, for an undo: their
// texts are held only to what the file takes, since they may have come from the file.
struct Command {
    CommandKind kind = CommandKind::Add;
    int level = 1;
    int index = 0;     // RestoreLevel: how many questions it gives back
    int target = 0;    // Move: the level the question goes to (at its end); MoveBack: the level
                       // whose last question comes back to index here
    Question question; // Add, Change, Insert, Rewrite: the nine texts; SetCategory: the category
    // RestoreLevel: the records given back, taken over whole (the list is left empty).
    std::shared_ptr<QuestionList> questions;

    static Command add(int level, int index, Question question);
    static Command change(int level, int index, Question question);
    static Command setCategory(int level, int index, Text category);
    static Command remove(int level, int index);
    static Command removeAll(int level);
    static Command move(int level, int index, int target);
    static Command insert(int level, int index, Question question);
    static Command rewrite(int level, int index, Question question);
    static Command moveBack(int level, int index, int target);
    static Command restoreLevel(int level, std::shared_ptr<QuestionList> questions);

    bool operator==(const Command&) const = default;
};

// Why a command cannot be applied to the lists as they are; reason None when it can.
struct Refusal {
    enum class Reason {
        None,
        NotACommand,    // no level of the database, or a negative index
        NoSuchQuestion, // the level has no question at index
        NotAtEnd,       // a new question, but not at the end of its level
        LevelFull,      // level is full (the command's own, or a move's target)
        NoSuchTarget,   // a move to a level that does not exist, or to the question's own level
        TextTooLong,    // field's text has size bytes, more than most
        TextMissing,    // field is required and empty
        LevelNotEmpty,  // a level given back its questions has questions
    };
    Reason reason = Reason::None;
    int level = 0;
    int field = 0;
    size_t size = 0;
    size_t most = 0;

    bool refused() const { return reason != Reason::None; }
    bool operator==(const Refusal&) const = default;
};

// Checks a command against lists that hold counts questions. A new question's texts are held to
// its entry boxes' lengths; a changed one's, whose texts may have come from the file, to the
// file's; both must have the required texts.
Refusal checkCommand(const Command& command, const LevelCounts& counts);
// The counts as a command that passed its check leaves them.
void countCommand(const Command& command, LevelCounts& counts);
