#pragma once
// Alphabetical order of texts as the user's language orders them, case ignored.
#include <QCollator>
#include <QCollatorSortKey>
#include <QString>

#include <string_view>
#include <vector>

// A collator for the default locale (QLocale(), which is the user's unless a default was set),
// ignoring case. Compare gives -1, 0 or 1.
class TextCollator {
public:
    TextCollator();
    ~TextCollator();
    TextCollator(const TextCollator&) = delete;
    TextCollator& operator=(const TextCollator&) = delete;

    int compare(const QString& a, const QString& b) const;
    // A key per text, so that a sort collates each text once instead of at every comparison.
    QCollatorSortKey sortKey(const QString& s) const;

    // The order in which Compare puts texts of Windows-1250 bytes: indexes into texts, texts that
    // compare equal in no particular order. Each text is collated only as far as it takes to tell
    // it from the others (the first bytes of its sort key, then a comparison where those are
    // equal), so a sort of long texts costs about as much as one of short texts.
    std::vector<int> order(const std::vector<std::string_view>& texts) const;

private:
    std::vector<int> orderByKeys(const std::vector<std::string_view>& texts) const;

    QCollator m_collator;
    // Under the C locale Qt compares code points and its sort keys keep case; folding the text
    // first keeps the order case-blind there too.
    bool m_plain;
    // The same collation as m_collator, opened directly when Order first needs it, for sort keys
    // made a part at a time (an ICU UCollator; none under the C locale or when it cannot be
    // opened).
    mutable void* m_icu = nullptr;
    mutable bool m_icuTried = false;
};
