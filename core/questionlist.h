#pragma once
// The questions of one level, in order. The list owns its records: every record that leaves it
// through these operations, and every record still in it when it is freed, is freed. A record never
// moves, so references to it stay valid while it is in the list.
//
// Records come from two places. add and insert make records one by one, whose texts own their
// bytes. The file reader puts a whole level's records side by side in one block
// and lets their texts point into the bytes read from the file, which the list keeps alive while
// any record of its blocks is left: a full level then costs one allocation, not tens of thousands.
#include "question.h"

#include "format/questionfile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

class QuestionList {
public:
    QuestionList() = default;
    ~QuestionList();
    QuestionList(const QuestionList&) = delete;
    QuestionList& operator=(const QuestionList&) = delete;

    // Appends a new record holding the question's texts and returns it.
    Question* add(Question question);
    // A new record holding the question's texts at index (0..count()), the records from there on
    // one place further; returns it.
    Question* insert(int index, Question question);
    // Frees the record at index (0..count() - 1) and closes the gap.
    void removeAt(int index);

    // Frees the first entry that is P itself (identity, not equal texts) and closes the gap.
    // A reference that is not in the list changes nothing.
    void deleteQuestion(Question* P);

    // Frees every record, in index order, then empties the list and releases its storage.
    void freeItems();
    // The public way to empty a list; the same as freeItems.
    void clearAll();
    // Exchanges the records (and what keeps them) of two lists; nothing is copied or freed.
    void swap(QuestionList& other) noexcept {
        m_items.swap(other.m_items);
        m_blocks.swap(other.m_blocks);
        m_kept.swap(other.m_kept);
        std::swap(m_roomOpen, other.m_roomOpen);
    }

    int count() const { return static_cast<int>(m_items.size()); }
    Question* at(int i) const { return m_items[static_cast<size_t>(i)]; }

    // Room for n more entries, so that a reader that knows the count grows the list once.
    void reserve(int n);

    // Records made in place from bytes read from the file, for a reader that knows how many a
    // level may have: reserveStored makes room for them at the end of the list, the reader makes
    // each record in its slot with makeStored, and keepStored appends those made or gives the room
    // back. Their texts point into the bytes keep keeps alive, which the list holds while any of
    // them is left.
    // Returns the room's first slot, or null for no room.
    Question* reserveStored(size_t capacity, std::shared_ptr<const void> keep);
    // Makes a record in a slot of the room, its texts at the nine length bytes at[0..8]. Inline:
    // as a call, it made reading a level of long texts four times slower.
    static void makeStored(Question* slot, const unsigned char* const* at) {
        new (slot) Question{
            Text(Text::Borrow{}, at[0]), Text(Text::Borrow{}, at[1]), Text(Text::Borrow{}, at[2]),
            Text(Text::Borrow{}, at[3]), Text(Text::Borrow{}, at[4]), Text(Text::Borrow{}, at[5]),
            Text(Text::Borrow{}, at[6]), Text(Text::Borrow{}, at[7]), Text(Text::Borrow{}, at[8])};
    }
    // Appends the room's first made records, which must all have been made, to the list; 0 gives
    // the room back (nothing needs undoing: a record made in place owns nothing).
    void keepStored(size_t made);

private:
    // Raw room for records made in place; live counts those not yet freed.
    struct Block {
        Question* records;
        size_t capacity;
        size_t used;
        size_t live;
    };
    // A block for capacity records, whose texts will point into the bytes keep keeps alive, and
    // room for them in the list; none for 0.
    Block* newBlock(size_t capacity, const std::shared_ptr<const void>& keep);
    std::vector<Block>::iterator blockOf(Question* p);
    void releaseBlock(std::vector<Block>::iterator b);
    void freeRecord(Question* p);

    std::vector<Question*> m_items;
    std::vector<Block> m_blocks;
    // The bytes that the texts of the blocks' records point into.
    std::vector<std::shared_ptr<const void>> m_kept;
    // The last block is a room reserved and not yet kept.
    bool m_roomOpen = false;
};
