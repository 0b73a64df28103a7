#include "kvizomatlist.h"

#include <algorithm>
#include <memory>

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
    delete *it;
    items_.erase(it);
}

void TKvizomatList::FreeItems() {
    for (const PPitanje p : items_)
        delete p;
    std::vector<PPitanje>().swap(items_);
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
