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
    QCollatorSortKey SortKey(const QString& s) const { return collator_.sortKey(s); }

private:
    QCollator collator_;
};

} // namespace platform
