// The question list: rebuilding its rows from the level shown under the filter and the sort, and
// following its selection.
#include "frmmain.h"

#include "core/collation.h"
#include "core/filter.h"
#include "format/cp1250.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <string_view>

bool TfrmMain::PassesFilter(const Text& Pitanje, const Text& Filter) {
    return passesFilter(Pitanje, Filter);
}

int TfrmMain::CompareCaptions(const QString& Item1, const QString& Item2, int) {
    return TextCollator().compare(Item1, Item2);
}

void TfrmMain::FillList(int Level) {
    if (!DatabaseOpen())
        return;
    CurrentList = &Baza->list(Level);

    std::vector<Question*> rows;
    const int count = CurrentList->count();
    rows.reserve(static_cast<size_t>(count));
    const QString filterText = txtFilter->text();
    if (filterText.isEmpty()) {
        for (int i = 0; i < count; ++i)
            rows.push_back(CurrentList->at(i));
    } else if (const auto bytes = toCp1250(filterText)) {
        const std::string_view filter = *bytes;
        for (int i = 0; i < count; ++i) {
            Question* p = CurrentList->at(i);
            if (passesFilter(p->Pitanje, filter))
                rows.push_back(p);
        }
    } // a filter with a character the code page lacks matches no question

    if (chkSort->isChecked() && rows.size() > 1) {
        // The collator puts the captions in order collating each only as far as it must, rather
        // than once at every comparison.
        std::vector<std::string_view> captions;
        captions.reserve(rows.size());
        for (Question* p : rows)
            captions.push_back(p->Pitanje);
        const std::vector<int> order = TextCollator().order(captions);
        std::vector<Question*> sorted;
        sorted.reserve(rows.size());
        for (int i : order)
            sorted.push_back(rows[static_cast<size_t>(i)]);
        rows.swap(sorted);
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
