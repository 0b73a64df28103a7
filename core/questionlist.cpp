#include "questionlist.h"

#include "database.h"
#include "format/prefault.h"
#include "parallel.h"

#include <algorithm>
#include <atomic>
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
    // storage for a reader that stopped before it made any record.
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

Question* QuestionList::makeRecord(Question* where, const unsigned char* const* at) {
    return new (where) Question{
        Text(Text::Borrow{}, at[0]), Text(Text::Borrow{}, at[1]), Text(Text::Borrow{}, at[2]),
        Text(Text::Borrow{}, at[3]), Text(Text::Borrow{}, at[4]), Text(Text::Borrow{}, at[5]),
        Text(Text::Borrow{}, at[6]), Text(Text::Borrow{}, at[7]), Text(Text::Borrow{}, at[8])};
}

Question* QuestionList::emplace(Block& block, const unsigned char* const* at) {
    Question* const p = makeRecord(block.records + block.used, at);
    ++block.used;
    ++block.live;
    m_items.push_back(p); // room was reserved
    return p;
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

bool QuestionList::readBlock(ByteReader& in, unsigned count) {
    // Every question takes at least nine bytes: a damaged count cannot make the list reserve more
    // than the bytes can hold.
    Block* const block =
        newBlock(std::min<size_t>(count, questionfile::recordsThatFit(in.pos, in.size)), in.keep);
    // Nothing below allocates or throws.
    const auto done = [&](bool complete) {
        if (block && block->live == 0)
            releaseBlock(m_blocks.end() - 1);
        if (!complete)
            in.pos = in.size;
        return complete;
    };
    size_t pos = in.pos;
    for (unsigned n = 0; n < count; ++n) {
        if (n == count / 2)
            in.middle = pos;
        const unsigned char* at[Question::FieldCount];
        if (!questionfile::readRecord(in.data, pos, in.size, at))
            return done(false); // the question is incomplete: it is dropped
        if (!block || block->used == block->capacity)
            return done(false); // cannot happen: each question takes nine bytes at least
        emplace(*block, at);
        in.pos = pos;
    }
    return done(true);
}

bool QuestionList::readBlockInHalves(const ByteReader& in, unsigned count, size_t middle,
                                     const std::function<bool(size_t from, size_t to)>& fetch) {
    const unsigned half = count / 2;
    if (half == 0 || middle <= in.pos || middle >= in.size)
        return false;
    const size_t itemsBefore = m_items.size();
    Block* const block = newBlock(count, in.keep);
    m_items.resize(itemsBefore + count); // room was reserved
    Question** const items = m_items.data() + itemsBefore;

    // One half: its bytes fetched, then its records made in place, each half into its own records
    // and entries. Whole when it holds exactly its records.
    struct Half {
        size_t made = 0;
        bool whole = false;
    };
    const auto readHalf = [&](size_t from, size_t to, size_t first, size_t n) {
        Half h;
        if (!fetch(from, to))
            return h;
        size_t pos = from;
        for (; h.made < n; ++h.made) {
            const unsigned char* at[Question::FieldCount];
            if (!questionfile::readRecord(in.data, pos, to, at))
                return h;
            items[first + h.made] = makeRecord(block->records + first + h.made, at);
        }
        h.whole = pos == to;
        return h;
    };
    Half first, second;
    // Takes back the records made and the room set up, so that the list is as it was.
    const auto undo = [&] {
        for (size_t i = 0; i < first.made; ++i)
            block->records[i].~Question();
        for (size_t i = 0; i < second.made; ++i)
            block->records[half + i].~Question();
        m_items.resize(itemsBefore);
        std::allocator<Question>().deallocate(block->records, block->capacity);
        m_blocks.pop_back();
        m_kept.pop_back();
    };
    try {
        // The second half is read by whichever thread comes to it first: should the other thread
        // start late (both processors busy), this one reads it after the first.
        std::atomic<bool> taken{false};
        const auto readSecond = [&] {
            if (!taken.exchange(true))
                second = readHalf(middle, in.size, half, count - half);
        };
        runBoth(true, readSecond, [&] {
            first = readHalf(in.pos, middle, 0, half);
            readSecond();
        });
    } catch (...) {
        undo(); // no thread could be given its work
        throw;
    }
    // The first half ending exactly where the second begins makes that a record's beginning: the
    // two halves are then exactly what reading the records in turn finds.
    if (first.whole && second.whole) {
        block->used = block->live = count;
        return true;
    }
    undo();
    return false;
}

bool QuestionList::readSideBySide(QuestionList* const* lists, int n, const ByteReader& in,
                                  questionfile::BlockPlace* places) {
    constexpr int kMost = LevelCount;
    struct Lane {
        size_t itemsBefore;
        Block* block;
    };
    Lane lanes[kMost];
    if (n > kMost)
        return false;
    int ready = 0;
    // Takes back what the lanes set up have added, so that the lists are as they were.
    const auto undo = [&] {
        for (int k = 0; k < ready; ++k) {
            QuestionList& list = *lists[k];
            list.m_items.resize(lanes[k].itemsBefore);
            if (Block* b = lanes[k].block) {
                for (size_t i = 0; i < b->used; ++i)
                    b->records[i].~Question();
                std::allocator<Question>().deallocate(b->records, b->capacity);
                list.m_blocks.pop_back();
                list.m_kept.pop_back();
            }
        }
        return false;
    };
    try {
        for (; ready < n; ++ready) {
            const size_t itemsBefore = lists[ready]->m_items.size();
            Block* const block = lists[ready]->newBlock(places[ready].count, in.keep);
            lanes[ready] = {itemsBefore, block};
        }
    } catch (...) {
        undo();
        throw;
    }
    // Nothing here allocates: room for every record was made above.
    const bool whole = questionfile::readSideBySide(
        in.data, places, n,
        [&](int k, const unsigned char* const* at) { lists[k]->emplace(*lanes[k].block, at); });
    return whole || undo();
}
