#pragma once
// The questions of one level, in order. The list owns its records: every record that leaves it
// through these operations, and every record still in it when it is freed, is freed. A record is
// allocated on its own and never moves, so references to it stay valid while it is in the list.
#include "pitanje.h"

#include <vector>

class TKvizomatList {
public:
    TKvizomatList() = default;
    ~TKvizomatList();
    TKvizomatList(const TKvizomatList&) = delete;
    TKvizomatList& operator=(const TKvizomatList&) = delete;

    // Appends a new record holding copies of the nine texts and returns it.
    PPitanje AddPitanje(const Text& Pitanje, const Text& Odgovor, const Text& Netacno1,
                        const Text& Netacno2, const Text& Netacno3, const Text& Netacno4,
                        const Text& Netacno5, const Text& Netacno6, const Text& Kategorija);

    // Frees the first entry that is P itself (identity, not equal texts) and closes the gap.
    // A reference that is not in the list changes nothing.
    void DeletePitanje(PPitanje P);

    // Frees every record, in index order, then empties the list and releases its storage.
    void FreeItems();
    // The public way to empty a list; the same as FreeItems.
    void ClearAll();

    int Count() const { return static_cast<int>(items_.size()); }
    PPitanje Items(int i) const { return items_[static_cast<size_t>(i)]; }

    // For the reader: appends a record the list takes over (and frees, should appending fail).
    void Append(PPitanje P);
    // Room for n more entries, so that a reader that knows the count grows the list once.
    void Reserve(int n);

private:
    std::vector<PPitanje> items_;
};
