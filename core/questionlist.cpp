#include "questionlist.h"

#include "format/prefault.h"

#include <algorithm>
#include <functional>
#include <memory>

Question* QuestionList::add(Question question) {
    return insert(count(), std::move(question));
}

Question* QuestionList::insert(int index, Question question) {
    auto owned = std::make_unique<Question>(std::move(question));
    // Listed, the entries grow as a vector does: room made for one more at each add would copy
    // them all every time.
    if (m_asBlock)
        roomForEntries(1);
    m_items.insert(m_items.begin() + index, owned.get());
    return owned.release(); // lying in no block, the record is the list's own from here
}

void QuestionList::removeAt(int index) {
    roomForEntries(0);
    release(m_items.begin() + index);
}

void QuestionList::deleteQuestion(Question* P) {
    if (m_asBlock) {
        // A reference that is not in the list leaves it as it is, entries not listed.
        const std::less<const Question*> before;
        if (before(P, m_asBlock) || !before(P, m_asBlock + m_asBlockCount))
            return;
        const std::ptrdiff_t index = P - m_asBlock;
        roomForEntries(0);
        release(m_items.begin() + index);
        return;
    }
    const auto it = std::find(m_items.begin(), m_items.end(), P);
    if (it != m_items.end())
        release(it);
}

void QuestionList::freeItems() {
    for (Question* p : m_items)
        if (blockOf(p) == m_blocks.end())
            delete p;
    std::vector<Question*>().swap(m_items);
    std::vector<Block>().swap(m_blocks);
    m_asBlock = nullptr;
    m_asBlockCount = 0;
    m_roomOpen = false;
}

void QuestionList::clearAll() {
    freeItems();
}

void QuestionList::reserve(int n) {
    if (n > 0)
        roomForEntries(static_cast<size_t>(n));
}

void QuestionList::roomForEntries(size_t more) {
    if (!m_asBlock) {
        m_items.reserve(m_items.size() + more);
        return;
    }
    std::vector<Question*> items;
    items.reserve(m_asBlockCount + more);
    for (size_t i = 0; i < m_asBlockCount; ++i)
        items.push_back(m_asBlock + i);
    m_items.swap(items);
    m_asBlock = nullptr;
    m_asBlockCount = 0;
}

std::vector<QuestionList::Block>::iterator QuestionList::blockOf(const Question* p) {
    // A list has a block per level read, so this is one or two comparisons.
    const std::less<const Question*> before;
    return std::find_if(m_blocks.begin(), m_blocks.end(), [&](const Block& b) {
        const Question* const first = b.records.data();
        return !before(p, first) && before(p, first + b.records.size());
    });
}

void QuestionList::release(std::vector<Question*>::iterator it) {
    Question* const record = *it;
    const auto b = blockOf(record);
    if (b == m_blocks.end()) {
        delete record;
    } else {
        // What the record owns (a text changed since it was read) goes now; its place in the
        // block goes with the block.
        *record = Question();
        if (--b->live == 0)
            m_blocks.erase(b);
    }
    m_items.erase(it);
}

bool QuestionList::reserveStored(size_t capacity, std::shared_ptr<const void> bytes) {
    keepStored(0); // a room not kept before is given back
    if (capacity == 0)
        return false;
    // An empty list becomes the block itself when it is kept, and needs no entries.
    if (count() != 0)
        roomForEntries(capacity);
    m_blocks.reserve(m_blocks.size() + 1);
    Block& block = m_blocks.emplace_back();
    block.records.reserve(capacity);
    prefault(block.records.data(), capacity * sizeof(Question));
    block.bytes = std::move(bytes);
    m_roomOpen = true;
    return true;
}

void QuestionList::keepStored(size_t made) {
    if (!m_roomOpen)
        return;
    m_roomOpen = false;
    Block& block = m_blocks.back();
    made = std::min(made, block.records.size());
    if (made == 0) {
        m_blocks.pop_back();
        return;
    }
    block.records.erase(block.records.begin() + static_cast<std::ptrdiff_t>(made),
                        block.records.end());
    block.live = made;
    if (count() == 0 && m_blocks.size() == 1) {
        m_asBlock = block.records.data();
        m_asBlockCount = made;
        return;
    }
    roomForEntries(made); // reserved with the room, unless the list was empty then
    for (Question& record : block.records)
        m_items.push_back(&record);
}
