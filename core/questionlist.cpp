#include "questionlist.h"

#include "database.h"
#include "format/prefault.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <new>

QuestionList::~QuestionList() {
    freeItems();
}

Question* QuestionList::addQuestion(const Text& Pitanje, const Text& Odgovor, const Text& Netacno1,
                                    const Text& Netacno2, const Text& Netacno3,
                                    const Text& Netacno4, const Text& Netacno5,
                                    const Text& Netacno6, const Text& Kategorija) {
    Question* const p = new Question{Pitanje,  Odgovor,  Netacno1, Netacno2,  Netacno3,
                                     Netacno4, Netacno5, Netacno6, Kategorija};
    append(p);
    return p;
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

void QuestionList::append(Question* P) {
    // The list owns P from here on, even when there is no room to keep it.
    std::unique_ptr<Question> owned(P);
    m_items.push_back(P);
    owned.release();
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

namespace {

// The most bytes a question can take in the file: nine texts of 255 bytes and their lengths.
constexpr size_t kLongestQuestion = Question::FieldCount * (1 + 255);

// Finds the nine texts of the question at pos, which must end by limit, as the places of their
// length bytes; false when the bytes end inside it. Each length byte says where the next one is,
// so a question is a chain of nine reads.
inline bool ParseQuestion(const unsigned char* data, size_t& pos, size_t limit,
                          const unsigned char** at) {
    if (limit - pos >= kLongestQuestion) {
        // The whole question is there whatever its lengths say: nothing to check.
        for (int f = 0; f < Question::FieldCount; ++f) {
            at[f] = data + pos;
            pos += 1 + size_t{data[pos]};
        }
        return true;
    }
    for (int f = 0; f < Question::FieldCount; ++f) {
        if (pos >= limit || limit - pos - 1 < data[pos])
            return false;
        at[f] = data + pos;
        pos += 1 + size_t{data[pos]};
    }
    return true;
}

} // namespace

Question* QuestionList::emplace(Block& block, const unsigned char* const* at) {
    Question* const p = new (block.records + block.used) Question{
        Text(Text::Borrow{}, at[0]), Text(Text::Borrow{}, at[1]), Text(Text::Borrow{}, at[2]),
        Text(Text::Borrow{}, at[3]), Text(Text::Borrow{}, at[4]), Text(Text::Borrow{}, at[5]),
        Text(Text::Borrow{}, at[6]), Text(Text::Borrow{}, at[7]), Text(Text::Borrow{}, at[8])};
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
    const size_t fits = (in.size - in.pos) / Question::FieldCount;
    Block* const block = newBlock(std::min<size_t>(count, fits), in.keep);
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
        const unsigned char* at[Question::FieldCount];
        if (!ParseQuestion(in.data, pos, in.size, at))
            return done(false); // the question is incomplete: it is dropped
        if (!block || block->used == block->capacity)
            return done(false); // cannot happen: each question takes nine bytes at least
        emplace(*block, at);
        in.pos = pos;
    }
    return done(true);
}

bool QuestionList::readSideBySide(QuestionList* const* lists, int n, const ByteReader& in,
                                  const size_t* begin, const size_t* end, const bool* exact) {
    constexpr int kMost = 8;
    struct Lane {
        size_t pos;
        unsigned left;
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
            if (begin[ready] > end[ready] || end[ready] > in.size || end[ready] - begin[ready] < 2)
                return undo();
            const unsigned count = in.data[begin[ready]] | (in.data[begin[ready] + 1] << 8);
            const size_t pos = begin[ready] + 2;
            if (count > (end[ready] - pos) / Question::FieldCount)
                return undo(); // the bytes cannot hold that many questions
            const size_t itemsBefore = lists[ready]->m_items.size();
            Block* const block = lists[ready]->newBlock(count, in.keep);
            lanes[ready] = {pos, count, itemsBefore, block};
        }
    } catch (...) {
        undo();
        throw;
    }

    // One question of every level in turn: the levels' chains of length bytes are independent of
    // each other, so the processor follows them at the same time. Nothing here allocates.
    for (bool more = true; more;) {
        more = false;
        for (int k = 0; k < n; ++k) {
            Lane& lane = lanes[k];
            if (lane.left == 0)
                continue;
            const unsigned char* at[Question::FieldCount];
            if (!ParseQuestion(in.data, lane.pos, end[k], at))
                return undo();
            lists[k]->emplace(*lane.block, at);
            more |= --lane.left > 0;
        }
    }
    for (int k = 0; k < n; ++k)
        if (exact[k] && lanes[k].pos != end[k])
            return undo();
    return true;
}
