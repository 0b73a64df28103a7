// The one place that applies a command to the database's lists: checked, told to the listeners
// before and after, marked modified.
#include "database.h"

#include <algorithm>

Database::~Database() {
    for (int level = 1; level <= LevelCount; ++level)
        m_lists[level].freeItems();
}

void Database::clear() {
    for (int level = 1; level <= LevelCount; ++level)
        m_lists[level].clearAll();
    m_modified = false;
}

LevelCounts Database::counts() const {
    LevelCounts counts{};
    for (int level = 1; level <= LevelCount; ++level)
        counts[static_cast<size_t>(level)] = count(level);
    return counts;
}

void Database::removeListener(StoreListener* listener) {
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener),
                      m_listeners.end());
}

Refusal Database::check(const Command& c) const {
    // A level given back must come with exactly the questions it says.
    if (c.kind == CommandKind::RestoreLevel && (!c.questions || c.questions->count() != c.index))
        return {Refusal::Reason::NotACommand};
    return checkCommand(c, counts());
}

Refusal Database::apply(const Command& c) {
    if (const Refusal refusal = check(c); refusal.refused())
        return refusal;
    const auto tell = [&](auto&& call) {
        for (size_t i = 0; i < m_listeners.size(); ++i)
            call(*m_listeners[i]);
    };
    tell([&](StoreListener& l) { l.aboutToApply(c); });
    QuestionList& list = this->list(c.level);
    switch (c.kind) {
    case CommandKind::Add:
        list.add(c.question);
        tell([&](StoreListener& l) { l.questionInserted(c.level, c.index); });
        break;
    case CommandKind::Insert:
        list.insert(c.index, c.question);
        tell([&](StoreListener& l) { l.questionInserted(c.level, c.index); });
        break;
    case CommandKind::Change:
    case CommandKind::Rewrite: {
        Question& q = *list.at(c.index);
        for (int f = 0; f < Question::FieldCount; ++f)
            q.field(f) = c.question.field(f);
        tell([&](StoreListener& l) { l.questionChanged(c.level, c.index); });
        break;
    }
    case CommandKind::SetCategory:
        list.at(c.index)->Kategorija = c.question.Kategorija;
        tell([&](StoreListener& l) { l.questionChanged(c.level, c.index); });
        break;
    case CommandKind::Delete:
        tell([&](StoreListener& l) { l.questionAboutToBeRemoved(c.level, c.index); });
        list.removeAt(c.index);
        break;
    case CommandKind::DeleteAll: {
        // The records change hands whole, so that a listener can keep them (an undo gives them
        // back just as fast); nobody keeping them frees them here.
        tell([&](StoreListener& l) { l.levelAboutToBeReset(c.level); });
        auto removed = std::make_shared<QuestionList>();
        removed->swap(list);
        tell([&](StoreListener& l) { l.levelReset(c.level); });
        tell([&](StoreListener& l) { l.levelRemoved(c.level, removed); });
        break;
    }
    case CommandKind::RestoreLevel:
        tell([&](StoreListener& l) { l.levelAboutToBeReset(c.level); });
        list.swap(*c.questions);
        tell([&](StoreListener& l) { l.levelReset(c.level); });
        break;
    case CommandKind::MoveBack: {
        QuestionList& from = this->list(c.target);
        const int last = from.count() - 1;
        list.insert(c.index, *from.at(last));
        tell([&](StoreListener& l) { l.questionInserted(c.level, c.index); });
        tell([&](StoreListener& l) { l.questionAboutToBeRemoved(c.target, last); });
        from.removeAt(last);
        break;
    }
    case CommandKind::Move: {
        // A copy at the end of the target (its texts its own), then the question goes here.
        QuestionList& target = this->list(c.target);
        target.add(*list.at(c.index));
        const int at = target.count() - 1;
        tell([&](StoreListener& l) { l.questionInserted(c.target, at); });
        tell([&](StoreListener& l) { l.questionAboutToBeRemoved(c.level, c.index); });
        list.removeAt(c.index);
        break;
    }
    }
    markAsModified();
    tell([&](StoreListener& l) { l.applied(c); });
    return {};
}
