#pragma once
// The undo history of a database: every command the user makes, from the open on, as many steps
// back as there have been commands, with what undoing it takes. An undo applies the command that
// puts back what the command took (a deleted question inserted where it was, a change's texts
// rewritten, a moved question moved back to its place, a deleted level given its own records
// back), a redo the command again, both through Database::apply like any command, so that the
// record of unsaved changes writes them and the rows follow. A save keeps the history; only a
// reopen clears it.
//
// Memory is what the history must hold to put things back: the texts a change or a delete took,
// and the records of a deleted level themselves, handed over whole (no copy), so that giving a
// full level back is as quick as deleting it was.
#include "database.h"

#include <memory>
#include <optional>
#include <vector>

class UndoHistory : public StoreListener {
public:
    // Listens to db from now until it is destroyed.
    explicit UndoHistory(Database& db);
    ~UndoHistory() override;
    UndoHistory(const UndoHistory&) = delete;
    UndoHistory& operator=(const UndoHistory&) = delete;

    bool canUndo() const { return !m_undo.empty(); }
    bool canRedo() const { return !m_redo.empty(); }
    // The command an undo or a redo would take back or make again.
    const Command* nextUndo() const { return m_undo.empty() ? nullptr : &m_undo.back().done; }
    const Command* nextRedo() const { return m_redo.empty() ? nullptr : &m_redo.back().done; }

    // Takes back the last command (or makes the last one taken back again) and returns the
    // command applied for it; none when there is nothing to do or the database refused it.
    std::optional<Command> undo();
    std::optional<Command> redo();
    // Forgets every step (a reopen).
    void clear();

    void aboutToApply(const Command& command) override;
    void levelRemoved(int level, const std::shared_ptr<QuestionList>& removed) override;

private:
    struct Step {
        Command done;
        Command undo; // what puts back what done took
    };
    Database& m_db;
    std::vector<Step> m_undo;
    std::vector<Step> m_redo;
    // An undo or a redo is being applied: it is no new step.
    bool m_stepping = false;
    // The step whose command is being applied, for the records it takes.
    Step* m_recording = nullptr;
};
