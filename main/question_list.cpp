// The question list: rebuilding its rows from the level shown under the filter and the sort, and
// following its selection.
#include "frmmain.h"

#include "platform/collation.h"
#include "platform/cp1250.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <algorithm>

namespace {

// Only the 26 letters a-z fold to A-Z; every other byte, the letters of Windows-1250 included,
// must match exactly.
inline unsigned char fold(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

} // namespace

bool TfrmMain::PassesFilter(const Text& Pitanje, const Text& Filter) {
    if (Filter.size() > Pitanje.size())
        return false;
    for (size_t i = 0; i < Filter.size(); ++i)
        if (fold(static_cast<unsigned char>(Pitanje[i])) !=
            fold(static_cast<unsigned char>(Filter[i])))
            return false;
    return true;
}

int TfrmMain::CompareCaptions(const QString& Item1, const QString& Item2, int) {
    return platform::TextCollator().Compare(Item1, Item2);
}

void TfrmMain::FillList(int Level) {
    if (!DatabaseOpen())
        return;
    CurrentList = &Baza->Lists[Level];

    std::vector<PPitanje> rows;
    const int count = CurrentList->Count();
    rows.reserve(static_cast<size_t>(count));
    const QString filterText = txtFilter->text();
    if (filterText.isEmpty()) {
        for (int i = 0; i < count; ++i)
            rows.push_back(CurrentList->Items(i));
    } else if (const auto bytes = platform::ToCp1250(filterText)) {
        const Text filter(*bytes); // once, not once per record
        for (int i = 0; i < count; ++i) {
            PPitanje p = CurrentList->Items(i);
            if (PassesFilter(p->Pitanje, filter))
                rows.push_back(p);
        }
    } // a filter with a character the code page lacks matches no question

    if (chkSort->isChecked() && rows.size() > 1) {
        // One collation key per row, computed once, instead of collating at every comparison.
        const platform::TextCollator collator;
        std::vector<std::pair<QCollatorSortKey, PPitanje>> keyed;
        keyed.reserve(rows.size());
        for (PPitanje p : rows)
            keyed.emplace_back(collator.SortKey(platform::FromCp1250(p->Pitanje)), p);
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i] = keyed[i].second;
    }

    // One reset: the view repaints once for the whole refill.
    lstList->Model()->SetRows(std::move(rows));
    UpdateStatus();
}

void TfrmMain::cmbVrstaChange() {
    FillList(LevelShown());
}

void TfrmMain::txtFilterChange() {
    if (LevelShown() >= 1)
        FillList(LevelShown());
}

void TfrmMain::lstListSelectItem(int, bool Selected) {
    spbObrisi->setEnabled(Selected);
    spbIzmeni->setEnabled(Selected);
}
