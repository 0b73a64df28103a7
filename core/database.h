#pragma once
// The database: four question lists, one per level, the one place that applies a command to them
// (apply, in store.cpp), the listeners that hear of every command, and whether the lists hold
// changes that are not in the file. It knows nothing of the file: the database file
// (databasefile.h) fills the lists at an open, hands over a level it has not read yet the first
// time the level is asked for (a LevelSource), and writes the lists at a save.
#include "command.h"
#include "questionlist.h"

#include <array>
#include <memory>
#include <vector>

// Hears of every command the database applies, by level (1..4) and index in the level, in the
// order below; a listener that cares about only some of them leaves the others as they are.
class StoreListener {
public:
    virtual ~StoreListener() = default;
    // A command that passed its check is about to be applied: nothing has changed yet.
    virtual void aboutToApply(const Command&) {}
    // A new question stands at index (the ones after it one place further).
    virtual void questionInserted(int /*level*/, int /*index*/) {}
    // The texts of the question at index have changed.
    virtual void questionChanged(int /*level*/, int /*index*/) {}
    // The question at index is about to be freed (deleted, or moved to another level).
    virtual void questionAboutToBeRemoved(int /*level*/, int /*index*/) {}
    // Every question of a level is about to be replaced, or has been.
    virtual void levelAboutToBeReset(int /*level*/) {}
    virtual void levelReset(int /*level*/) {}
    // The records a delete of all a level's questions took: freed once no listener keeps them.
    virtual void levelRemoved(int /*level*/, const std::shared_ptr<QuestionList>& /*removed*/) {}
    // The command has been applied in full, and the database marked modified.
    virtual void applied(const Command&) {}
};

// Where the questions of a level not yet made stand: the database file, which makes them the first
// time the database is asked for them, so that a window can show its first level without waiting
// for the other three.
class LevelSource {
public:
    virtual ~LevelSource() = default;
    // The level's questions have not been handed over yet; count(level) says how many there are.
    virtual bool waiting(int level) const = 0;
    virtual int count(int level) const = 0;
    // Makes the waiting level's questions into list, which is empty, and waits no more.
    virtual void handOver(int level, QuestionList& list) = 0;
};

class Database {
public:
    // Levels are numbered 1..4, as the rest of the program speaks of them: Lists[1] is level I.
    class LevelLists {
    public:
        QuestionList& operator[](int level) { return m_lists[static_cast<size_t>(level - 1)]; }
        const QuestionList& operator[](int level) const {
            return m_lists[static_cast<size_t>(level - 1)];
        }

    private:
        std::array<QuestionList, LevelCount> m_lists;
    };

    Database() = default;
    // Frees the lists.
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // The commands on questions, checked and applied here and nowhere else: apply checks the
    // command against the lists as they are (checkCommand), and when it passes tells the
    // listeners, changes the lists, marks the database modified and tells the listeners what
    // changed. A refused command changes nothing and is told to nobody.
    Refusal check(const Command& command) const;
    Refusal apply(const Command& command);
    // The listeners hear of each command in the order they were added.
    void addListener(StoreListener* listener) { m_listeners.push_back(listener); }
    void removeListener(StoreListener* listener);

    // The questions of a level, 1..4, all of them: the one way to them, for every caller.
    QuestionList& list(int level) {
        if (m_source && m_source->waiting(level))
            m_source->handOver(level, m_lists[level]);
        return m_lists[level];
    }
    // The number of questions of a level, and of every level.
    int count(int level) const {
        return m_source && m_source->waiting(level) ? m_source->count(level)
                                                    : m_lists[level].count();
    }
    LevelCounts counts() const;
    // The level takes one more question.
    bool hasRoom(int level) const { return !levelIsFull(count(level)); }

    // The lists hold changes that are not in the file. Every command marks it; only a save or a
    // close clears it.
    bool isModified() const { return m_modified; }
    void markAsModified() { m_modified = true; }
    void markAsSaved() { m_modified = false; }
    // Empties the lists and clears modified (the file's close).
    void clear();
    // Where levels not handed over yet come from, or none: set by the database file that fills
    // the lists, and taken back when it lets them go.
    void takeLevelsFrom(LevelSource* source) { m_source = source; }

private:
    LevelLists m_lists;
    std::vector<StoreListener*> m_listeners;
    bool m_modified = false;
    LevelSource* m_source = nullptr;
};
