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
#include <functional>
#include <memory>
#include <vector>

struct ByteReader;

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
    }

    int count() const { return static_cast<int>(m_items.size()); }
    Question* at(int i) const { return m_items[static_cast<size_t>(i)]; }

    // Room for n more entries, so that a reader that knows the count grows the list once.
    void reserve(int n);

private:
    friend bool readList(QuestionList& list, ByteReader& stream);
    friend class Database;

    // Reads up to count questions from in, whose bytes in.keep keeps alive, into a new block.
    // False when the bytes end inside a question (that question is dropped, in.pos = in.size).
    bool readBlock(ByteReader& in, unsigned count);

    // Reads count questions from in (its bytes not fetched yet) into a new block in two halves at
    // once, the first on this thread and the second on another: records 0 to count / 2 - 1 from
    // [in.pos, middle), the rest from [middle, in.size), where an earlier read of the same bytes
    // found record count / 2. fetch(from, to) brings bytes [from, to) into in.data, on the
    // thread that reads them; false when it cannot. All or nothing: false, with the list as it
    // was, unless each half holds exactly its records.
    bool readBlockInHalves(const ByteReader& in, unsigned count, size_t middle,
                           const std::function<bool(size_t from, size_t to)>& fetch);

    // Reads n level blocks whose places in in.data are known, side by side: block k goes to
    // lists[k]. All or nothing: false, with the lists as they were, unless every block holds
    // exactly its count of whole questions (a block that need not end exactly at its end gets
    // its end moved to where it ended).
    static bool readSideBySide(QuestionList* const* lists, int n, const ByteReader& in,
                               questionfile::BlockPlace* places);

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
    // Makes a record at where from the places of its nine texts' length bytes.
    static Question* makeRecord(Question* where, const unsigned char* const* at);
    // Makes the next record of the block from the places of its nine texts' length bytes and
    // appends it (room reserved).
    Question* emplace(Block& block, const unsigned char* const* at);
    std::vector<Block>::iterator blockOf(Question* p);
    void releaseBlock(std::vector<Block>::iterator b);
    void freeRecord(Question* p);

    std::vector<Question*> m_items;
    std::vector<Block> m_blocks;
    // The bytes that the texts of the blocks' records point into.
    std::vector<std::shared_ptr<const void>> m_kept;
};
