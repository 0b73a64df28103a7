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
    Question* const record = owned.get();
    m_items.insert(m_items.begin() + index, Item{record, std::move(owned)});
    return record;
}

void QuestionList::removeAt(int index) {
    release(m_items.begin() + index);
}

void QuestionList::deleteQuestion(Question* P) {
    const auto it = std::find_if(m_items.begin(), m_items.end(),
                                 [P](const Item& item) { return item.record == P; });
    if (it != m_items.end())
        release(it);
}

void QuestionList::freeItems() {
    std::vector<Item>().swap(m_items);
    std::vector<Block>().swap(m_blocks);
    m_roomOpen = false;
}

void QuestionList::clearAll() {
    freeItems();
}

void QuestionList::reserve(int n) {
    if (n > 0)
        m_items.reserve(m_items.size() + static_cast<size_t>(n));
}

std::vector<QuestionList::Block>::iterator QuestionList::blockOf(const Question* p) {
    // A list has a block per level read, so this is one or two comparisons.
    const std::less<const Question*> before;
    return std::find_if(m_blocks.begin(), m_blocks.end(), [&](const Block& b) {
        const Question* const first = b.records.data();
        return !before(p, first) && before(p, first + b.records.size());
    });
}

void QuestionList::release(std::vector<Item>::iterator it) {
    if (!it->own) {
        const auto b = blockOf(it->record);
        // What the record owns (a text changed since it was read) goes now; its place in the
        // block goes with the block.
        *it->record = Question();
        if (--b->live == 0)
            m_blocks.erase(b);
    }
    m_items.erase(it);
}

bool QuestionList::reserveStored(size_t capacity, std::shared_ptr<const void> bytes) {
    keepStored(0); // a room not kept before is given back
    if (capacity == 0)
        return false;
    m_items.reserve(m_items.size() + capacity);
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
    for (Question& record : block.records)
        m_items.push_back(Item{&record, nullptr}); // room was reserved
}
