#pragma once
// Alphabetical order of texts as the user's language orders them, case ignored.
#include <QCollator>
#include <QCollatorSortKey>
#include <QString>

namespace platform {

// A collator for the default locale (QLocale(), which is the user's unless a default was set),
// ignoring case. Compare gives -1, 0 or 1.
class TextCollator {
public:
    TextCollator();
    int Compare(const QString& a, const QString& b) const;
    // A key per text, so that a sort collates each text once instead of at every comparison.
    QCollatorSortKey SortKey(const QString& s) const;

private:
    QCollator collator_;
    // Under the C locale Qt compares code points and its sort keys keep case; folding the text
    // first keeps the order case-blind there too.
    bool plain_;
};

} // namespace platform
