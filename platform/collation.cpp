/*
 * Orders texts through one case-blind QCollator, either directly or by sort keys that the caller
 * compares.
 */
#include "collation.h"

#include <QLocale>

namespace platform {

TextCollator::TextCollator() : collator_(QLocale()), plain_(QLocale().language() == QLocale::C) {
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
}

int TextCollator::Compare(const QString& a, const QString& b) const {
    const int r = collator_.compare(a, b);
    // QCollator promises only a sign, so the result is narrowed here.
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

QCollatorSortKey TextCollator::SortKey(const QString& s) const {
    return collator_.sortKey(plain_ ? s.toCaseFolded() : s);
}

} // namespace platform
