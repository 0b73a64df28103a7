// The one place that applies a command to the database's lists: checked, told to the listeners
// before and after, marked modified.
#include "database.h"

#include <algorithm>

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
    case ChangeKind::Add:
        list.add(c.question);
        tell([&](StoreListener& l) { l.questionInserted(c.level, c.index); });
        break;
    case ChangeKind::Change: {
        Question& q = *list.at(c.index);
        for (int f = 0; f < Question::FieldCount; ++f)
            q.field(f) = c.question.field(f);
        tell([&](StoreListener& l) { l.questionChanged(c.level, c.index); });
        break;
    }
    case ChangeKind::SetCategory:
        list.at(c.index)->Kategorija = c.question.Kategorija;
        tell([&](StoreListener& l) { l.questionChanged(c.level, c.index); });
        break;
    case ChangeKind::Delete:
        tell([&](StoreListener& l) { l.questionAboutToBeRemoved(c.level, c.index); });
        list.removeAt(c.index);
        break;
    case ChangeKind::DeleteAll:
        tell([&](StoreListener& l) { l.levelAboutToBeReset(c.level); });
        list.clearAll();
        tell([&](StoreListener& l) { l.levelReset(c.level); });
        break;
    case ChangeKind::Move: {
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
