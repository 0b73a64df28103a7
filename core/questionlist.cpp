#include "questionlist.h"

#include "format/prefault.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <new>

QuestionList::~QuestionList() {
    freeItems();
}

Question* QuestionList::add(Question question) {
    return insert(count(), std::move(question));
}

Question* QuestionList::insert(int index, Question question) {
    auto owned = std::make_unique<Question>(std::move(question));
    m_items.insert(m_items.begin() + index, owned.get());
    return owned.release();
}

void QuestionList::removeAt(int index) {
    const auto it = m_items.begin() + index;
    freeRecord(*it);
    m_items.erase(it);
}

void QuestionList::deleteQuestion(Question* P) {
    const auto it = std::find(m_items.begin(), m_items.end(), P);
    if (it == m_items.end())
        return;
    freeRecord(*it);
    m_items.erase(it);
}

void QuestionList::freeItems() {
    for (Question* const p : m_items)
        freeRecord(p);
    std::vector<Question*>().swap(m_items);
    // Every record of a block is in the list, so the blocks went with them; this only lets go of
    // a room reserved and not kept.
    m_roomOpen = false;
    while (!m_blocks.empty())
        releaseBlock(m_blocks.end() - 1);
    std::vector<std::shared_ptr<const void>>().swap(m_kept);
}

void QuestionList::clearAll() {
    freeItems();
}

void QuestionList::reserve(int n) {
    if (n > 0)
        m_items.reserve(m_items.size() + static_cast<size_t>(n));
}

std::vector<QuestionList::Block>::iterator QuestionList::blockOf(Question* p) {
    // A list has a block per level read, so this is one or two comparisons.
    const std::less<const Question*> before;
    return std::find_if(m_blocks.begin(), m_blocks.end(), [&](const Block& b) {
        return !before(p, b.records) && before(p, b.records + b.capacity);
    });
}

void QuestionList::releaseBlock(std::vector<Block>::iterator b) {
    std::allocator<Question>().deallocate(b->records, b->capacity);
    m_blocks.erase(b);
    // The texts that pointed into the kept bytes were all in the blocks' records.
    if (m_blocks.empty())
        m_kept.clear();
}

void QuestionList::freeRecord(Question* p) {
    const auto b = blockOf(p);
    if (b == m_blocks.end()) {
        delete p;
        return;
    }
    p->~Question();
    if (--b->live == 0)
        releaseBlock(b);
}

QuestionList::Block* QuestionList::newBlock(size_t capacity,
                                            const std::shared_ptr<const void>& keep) {
    if (capacity == 0)
        return nullptr;
    m_items.reserve(m_items.size() + capacity);
    m_kept.reserve(m_kept.size() + 1);
    m_blocks.reserve(m_blocks.size() + 1);
    m_blocks.push_back({std::allocator<Question>().allocate(capacity), capacity, 0, 0});
    prefault(m_blocks.back().records, capacity * sizeof(Question));
    m_kept.push_back(keep);
    return &m_blocks.back();
}

Question* QuestionList::reserveStored(size_t capacity, std::shared_ptr<const void> keep) {
    keepStored(0); // a room not kept before is given back
    Block* const block = newBlock(capacity, keep);
    m_roomOpen = block != nullptr;
    return block ? block->records : nullptr;
}

void QuestionList::keepStored(size_t made) {
    if (!m_roomOpen)
        return;
    m_roomOpen = false;
    Block& block = m_blocks.back();
    if (made == 0) {
        std::allocator<Question>().deallocate(block.records, block.capacity);
        m_blocks.pop_back();
        m_kept.pop_back();
        return;
    }
    block.used = block.live = std::min(made, block.capacity);
    for (size_t i = 0; i < block.used; ++i)
        m_items.push_back(block.records + i); // room was reserved
}
