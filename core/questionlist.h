#pragma once
// The questions of one level, in order. The list owns its records: every record that leaves it
// through these operations, and every record still in it when it is freed, is freed. A record never
// moves, so references to it stay valid while it is in the list.
//
// Records come from two places. add and insert make records one by one, whose texts own their
// bytes. The file reader puts a whole level's records side by side in one block, their texts file
// views into the bytes read (see Text), which the block keeps alive: a full level then costs one
// allocation, not tens of thousands. A record of a block that leaves the list is emptied where it
// stands; the block goes with its last record.
//
// An entry of the list is the record's address alone: a record that lies in none of the blocks is
// the list's own. A list that is exactly one block's records, in the order read (a level as read
// or imported, not changed since), has no entries at all: the block stands for them, and they are
// listed one by one only when the list first changes.
#include "question.h"

#include "format/questionfile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class QuestionList {
public:
    QuestionList() = default;
    QuestionList(const QuestionList&) = delete;
    QuestionList& operator=(const QuestionList&) = delete;
    ~QuestionList() { freeItems(); }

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
        std::swap(m_asBlock, other.m_asBlock);
        std::swap(m_asBlockCount, other.m_asBlockCount);
        std::swap(m_roomOpen, other.m_roomOpen);
    }

    int count() const { return static_cast<int>(m_asBlock ? m_asBlockCount : m_items.size()); }
    Question* at(int i) const {
        return m_asBlock ? m_asBlock + i : m_items[static_cast<size_t>(i)];
    }

    // Room for n more entries, so that a reader that knows the count grows the list once.
    void reserve(int n);

    // Records made from bytes read from the file, for a reader that knows how many a level may
    // have: reserveStored makes room for up to capacity of them in a new block, which keeps bytes
    // alive while any of its records is left; the reader makes each in turn with makeStored, and
    // keepStored appends those made to the list or gives the room back. False for no room.
    bool reserveStored(size_t capacity, std::shared_ptr<const void> bytes);
    // Makes the next record of the room, its texts file views of the nine length bytes
    // at[0..8], within the room's capacity. Inline: as a call, it made reading a level of long
    // texts four times slower.
    void makeStored(const unsigned char* const* at) {
        // The texts are set in the record's place: a Text moved there would copy its bytes.
        Question& q = m_blocks.back().records.emplace_back();
        q.Pitanje = Text::FileView{at[0]};
        q.Odgovor = Text::FileView{at[1]};
        q.Netacno1 = Text::FileView{at[2]};
        q.Netacno2 = Text::FileView{at[3]};
        q.Netacno3 = Text::FileView{at[4]};
        q.Netacno4 = Text::FileView{at[5]};
        q.Netacno5 = Text::FileView{at[6]};
        q.Netacno6 = Text::FileView{at[7]};
        q.Kategorija = Text::FileView{at[8]};
    }
    // Appends the room's first made records to the list and drops the rest; 0 gives the room
    // back.
    void keepStored(size_t made);

private:
    // The records read for a level, made side by side in storage reserved once, so that they never
    // move; live counts those still in the list.
    struct Block {
        std::shared_ptr<const void> bytes; // what the records' texts view: it outlives them
        std::vector<Question> records;
        size_t live = 0;
    };
    // The block whose records p lies among, or end() for a record of the list's own.
    std::vector<Block>::iterator blockOf(const Question* p);
    void release(std::vector<Question*>::iterator it);
    // Room for more entries than there are; a list that its block stands for lists its records
    // first, so that entries can be added, moved and taken out.
    void roomForEntries(size_t more);

    // The records in order, unless the list is its one block's records (m_asBlock).
    std::vector<Question*> m_items;
    std::vector<Block> m_blocks;
    // The first of the one block's records when they are the list, in order; then m_items is
    // empty and m_asBlockCount is how many there are.
    Question* m_asBlock = nullptr;
    size_t m_asBlockCount = 0;
    // The last block is a room reserved and not yet kept.
    bool m_roomOpen = false;
};
