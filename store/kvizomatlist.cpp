#include "kvizomatlist.h"

#include "prefault.h"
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
} // namespace

bool TKvizomatList::ReadBlock(ByteReader& in, unsigned count) {
    // Every question takes at least nine bytes: a damaged count cannot make the list reserve more
    // than the bytes can hold.
    const size_t fits = (in.size - in.pos) / TPitanje::FieldCount;
    const size_t capacity = std::min<size_t>(count, fits);
    if (capacity > 0) {
        items_.reserve(items_.size() + capacity);
        kept_.reserve(kept_.size() + 1);
        blocks_.reserve(blocks_.size() + 1);
        blocks_.push_back({std::allocator<TPitanje>().allocate(capacity), capacity, 0, 0});
        store_detail::Prefault(blocks_.back().records, capacity * sizeof(TPitanje));
        kept_.push_back(in.keep);
    }
    Block* const block = capacity > 0 ? &blocks_.back() : nullptr;
    // Nothing below allocates or throws.
    const auto done = [&](bool complete) {
        if (block && block->live == 0)
            ReleaseBlock(blocks_.end() - 1);
        if (!complete)
            in.pos = in.size;
        return complete;
    };

    const unsigned char* const data = in.data;
    const size_t size = in.size;
    size_t pos = in.pos;
    for (unsigned n = 0; n < count; ++n) {
        const char* text[TPitanje::FieldCount];
        uint32_t length[TPitanje::FieldCount];
        if (size - pos >= kLongestQuestion) {
            // The whole question is there whatever its lengths say: nothing to check.
            for (int f = 0; f < TPitanje::FieldCount; ++f) {
                length[f] = data[pos];
                text[f] = reinterpret_cast<const char*>(data + pos + 1);
                pos += 1 + length[f];
            }
        } else {
            for (int f = 0; f < TPitanje::FieldCount; ++f) {
                if (pos >= size)
                    return done(false);
                length[f] = data[pos];
                if (size - pos - 1 < length[f])
                    return done(false); // the question is incomplete: it is dropped
                text[f] = reinterpret_cast<const char*>(data + pos + 1);
                pos += 1 + length[f];
            }
        }
        if (!block || block->used == block->capacity)
            return done(false); // cannot happen: each question takes nine bytes at least
        const PPitanje p = new (block->records + block->used) TPitanje{
            Text(Text::Borrow{}, text[0], length[0]), Text(Text::Borrow{}, text[1], length[1]),
            Text(Text::Borrow{}, text[2], length[2]), Text(Text::Borrow{}, text[3], length[3]),
            Text(Text::Borrow{}, text[4], length[4]), Text(Text::Borrow{}, text[5], length[5]),
            Text(Text::Borrow{}, text[6], length[6]), Text(Text::Borrow{}, text[7], length[7]),
            Text(Text::Borrow{}, text[8], length[8])};
        ++block->used;
        ++block->live;
        items_.push_back(p);
        in.pos = pos;
    }
    return done(true);
}
