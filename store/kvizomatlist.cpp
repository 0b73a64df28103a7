#include "kvizomatlist.h"

#include "platform/prefault.h"
#include "userbaza.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <new>

TKvizomatList::~TKvizomatList() {
    FreeItems();
}

PPitanje TKvizomatList::AddPitanje(const Text& Pitanje, const Text& Odgovor, const Text& Netacno1,
                                   const Text& Netacno2, const Text& Netacno3, const Text& Netacno4,
                                   const Text& Netacno5, const Text& Netacno6,
                                   const Text& Kategorija) {
    const PPitanje p = new TPitanje{Pitanje,  Odgovor,  Netacno1, Netacno2,  Netacno3,
                                    Netacno4, Netacno5, Netacno6, Kategorija};
    Append(p);
    return p;
}

void TKvizomatList::DeletePitanje(PPitanje P) {
    const auto it = std::find(items_.begin(), items_.end(), P);
    if (it == items_.end())
        return;
    Free(*it);
    items_.erase(it);
}

void TKvizomatList::FreeItems() {
    for (const PPitanje p : items_)
        Free(p);
    std::vector<PPitanje>().swap(items_);
    // Every record of a block is in the list, so the blocks went with them; this only lets go of
    // storage for a reader that stopped before it made any record.
    while (!blocks_.empty())
        ReleaseBlock(blocks_.end() - 1);
    std::vector<std::shared_ptr<const void>>().swap(kept_);
}

void TKvizomatList::ClearAll() {
    FreeItems();
}

void TKvizomatList::Append(PPitanje P) {
    // The list owns P from here on, even when there is no room to keep it.
    std::unique_ptr<TPitanje> owned(P);
    items_.push_back(P);
    owned.release();
}

void TKvizomatList::Reserve(int n) {
    if (n > 0)
        items_.reserve(items_.size() + static_cast<size_t>(n));
}

std::vector<TKvizomatList::Block>::iterator TKvizomatList::BlockOf(PPitanje p) {
    // A list has a block per level read, so this is one or two comparisons.
    const std::less<const TPitanje*> before;
    return std::find_if(blocks_.begin(), blocks_.end(), [&](const Block& b) {
        return !before(p, b.records) && before(p, b.records + b.capacity);
    });
}

void TKvizomatList::ReleaseBlock(std::vector<Block>::iterator b) {
    std::allocator<TPitanje>().deallocate(b->records, b->capacity);
    blocks_.erase(b);
    // The texts that pointed into the kept bytes were all in the blocks' records.
    if (blocks_.empty())
        kept_.clear();
}

void TKvizomatList::Free(PPitanje p) {
    const auto b = BlockOf(p);
    if (b == blocks_.end()) {
        delete p;
        return;
    }
    p->~TPitanje();
    if (--b->live == 0)
        ReleaseBlock(b);
}

namespace {

// The most bytes a question can take in the file: nine texts of 255 bytes and their lengths.
constexpr size_t kLongestQuestion = TPitanje::FieldCount * (1 + 255);

// Finds the nine texts of the question at pos, which must end by limit, as the places of their
// length bytes; false when the bytes end inside it. Each length byte says where the next one is,
// so a question is a chain of nine reads.
inline bool ParseQuestion(const unsigned char* data, size_t& pos, size_t limit,
                          const unsigned char** at) {
    if (limit - pos >= kLongestQuestion) {
        // The whole question is there whatever its lengths say: nothing to check.
        for (int f = 0; f < TPitanje::FieldCount; ++f) {
            at[f] = data + pos;
            pos += 1 + size_t{data[pos]};
        }
        return true;
    }
    for (int f = 0; f < TPitanje::FieldCount; ++f) {
        if (pos >= limit || limit - pos - 1 < data[pos])
            return false;
        at[f] = data + pos;
        pos += 1 + size_t{data[pos]};
    }
    return true;
}

} // namespace

PPitanje TKvizomatList::Emplace(Block& block, const unsigned char* const* at) {
    const PPitanje p = new (block.records + block.used) TPitanje{
        Text(Text::Borrow{}, at[0]), Text(Text::Borrow{}, at[1]), Text(Text::Borrow{}, at[2]),
        Text(Text::Borrow{}, at[3]), Text(Text::Borrow{}, at[4]), Text(Text::Borrow{}, at[5]),
        Text(Text::Borrow{}, at[6]), Text(Text::Borrow{}, at[7]), Text(Text::Borrow{}, at[8])};
    ++block.used;
    ++block.live;
    items_.push_back(p); // room was reserved
    return p;
}

TKvizomatList::Block* TKvizomatList::NewBlock(size_t capacity,
                                              const std::shared_ptr<const void>& keep) {
    if (capacity == 0)
        return nullptr;
    items_.reserve(items_.size() + capacity);
    kept_.reserve(kept_.size() + 1);
    blocks_.reserve(blocks_.size() + 1);
    blocks_.push_back({std::allocator<TPitanje>().allocate(capacity), capacity, 0, 0});
    platform::Prefault(blocks_.back().records, capacity * sizeof(TPitanje));
    kept_.push_back(keep);
    return &blocks_.back();
}

bool TKvizomatList::ReadBlock(ByteReader& in, unsigned count) {
    // Every question takes at least nine bytes: a damaged count cannot make the list reserve more
    // than the bytes can hold.
    const size_t fits = (in.size - in.pos) / TPitanje::FieldCount;
    Block* const block = NewBlock(std::min<size_t>(count, fits), in.keep);
    // Nothing below allocates or throws.
    const auto done = [&](bool complete) {
        if (block && block->live == 0)
            ReleaseBlock(blocks_.end() - 1);
        if (!complete)
            in.pos = in.size;
        return complete;
    };
    size_t pos = in.pos;
    for (unsigned n = 0; n < count; ++n) {
        const unsigned char* at[TPitanje::FieldCount];
        if (!ParseQuestion(in.data, pos, in.size, at))
            return done(false); // the question is incomplete: it is dropped
        if (!block || block->used == block->capacity)
            return done(false); // cannot happen: each question takes nine bytes at least
        Emplace(*block, at);
        in.pos = pos;
    }
    return done(true);
}

bool TKvizomatList::ReadSideBySide(TKvizomatList* const* lists, int n, const ByteReader& in,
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
            TKvizomatList& list = *lists[k];
            list.items_.resize(lanes[k].itemsBefore);
            if (Block* b = lanes[k].block) {
                for (size_t i = 0; i < b->used; ++i)
                    b->records[i].~TPitanje();
                std::allocator<TPitanje>().deallocate(b->records, b->capacity);
                list.blocks_.pop_back();
                list.kept_.pop_back();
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
            if (count > (end[ready] - pos) / TPitanje::FieldCount)
                return undo(); // the bytes cannot hold that many questions
            const size_t itemsBefore = lists[ready]->items_.size();
            Block* const block = lists[ready]->NewBlock(count, in.keep);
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
            const unsigned char* at[TPitanje::FieldCount];
            if (!ParseQuestion(in.data, lane.pos, end[k], at))
                return undo();
            lists[k]->Emplace(*lane.block, at);
            more |= --lane.left > 0;
        }
    }
    for (int k = 0; k < n; ++k)
        if (exact[k] && lanes[k].pos != end[k])
            return undo();
    return true;
}
