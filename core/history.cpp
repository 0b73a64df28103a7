// The undo history: each command's inverse, made before the command changes anything.
#include "history.h"

#include "questionlist.h"

#include <utility>

UndoHistory::UndoHistory(Database& db) : m_db(db) {
    m_db.addListener(this);
}

UndoHistory::~UndoHistory() {
    m_db.removeListener(this);
}

void UndoHistory::clear() {
    m_undo.clear();
    m_redo.clear();
}

void UndoHistory::aboutToApply(const Command& c) {
    m_recording = nullptr;
    if (m_stepping)
        return;
    Step step{c, {}};
    const QuestionList* level =
        c.level >= 1 && c.level <= LevelCount ? &m_db.list(c.level) : nullptr;
    switch (c.kind) {
    case CommandKind::Add:
        step.undo = Command::remove(c.level, c.index);
        break;
    case CommandKind::Change:
        step.undo = Command::rewrite(c.level, c.index, *level->at(c.index));
        break;
    case CommandKind::SetCategory:
        step.undo = Command::setCategory(c.level, c.index, level->at(c.index)->Kategorija);
        break;
    case CommandKind::Delete:
        step.undo = Command::insert(c.level, c.index, *level->at(c.index));
        break;
    case CommandKind::DeleteAll:
        // The records come with levelRemoved.
        step.undo = Command::restoreLevel(c.level, std::make_shared<QuestionList>());
        break;
    case CommandKind::Move:
        step.undo = Command::moveBack(c.level, c.index, c.target);
        break;
    case CommandKind::Insert:
    case CommandKind::Rewrite:
    case CommandKind::MoveBack:
    case CommandKind::RestoreLevel:
        // Only an undo makes these; one replayed from the record is no step of the user's.
        return;
    }
    // A new command: what was taken back can no longer be made again.
    m_redo.clear();
    m_undo.push_back(std::move(step));
    m_recording = &m_undo.back();
}

void UndoHistory::levelRemoved(int level, const std::shared_ptr<QuestionList>& removed) {
    // A new command's records go to its step; a redo's to its step, back on top of the undo list.
    Step* step = m_recording                     ? m_recording
                 : m_stepping && !m_undo.empty() ? &m_undo.back()
                                                 : nullptr;
    if (step && step->done.kind == CommandKind::DeleteAll && step->done.level == level)
        step->undo = Command::restoreLevel(level, removed);
}

std::optional<Command> UndoHistory::undo() {
    if (m_undo.empty())
        return std::nullopt;
    Step step = std::move(m_undo.back());
    m_undo.pop_back();
    // A level given back takes its count from the records the delete took.
    if (step.undo.kind == CommandKind::RestoreLevel)
        step.undo.index = step.undo.questions->count();
    m_stepping = true;
    const bool applied = !m_db.apply(step.undo).refused();
    m_stepping = false;
    if (!applied) {
        m_undo.push_back(std::move(step));
        return std::nullopt;
    }
    const Command undone = step.undo;
    m_redo.push_back(std::move(step));
    return undone;
}

std::optional<Command> UndoHistory::redo() {
    if (m_redo.empty())
        return std::nullopt;
    Step step = std::move(m_redo.back());
    m_redo.pop_back();
    m_undo.push_back(std::move(step));
    m_stepping = true;
    const bool applied = !m_db.apply(m_undo.back().done).refused();
    m_stepping = false;
    if (!applied) {
        m_redo.push_back(std::move(m_undo.back()));
        m_undo.pop_back();
        return std::nullopt;
    }
    return m_undo.back().done;
}
