#pragma once
// Alphabetical order of texts as the user's language orders them, case ignored.
#include <QByteArray>
#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>
#include <QString>

#include <string_view>
#include <vector>

// The locale of a POSIX locale name ("sr_RS.UTF-8@latin", "hr_HR", "C"), its script modifier
// included: Qt drops "@latin" and "@cyrillic", and Serbian without it is taken as Cyrillic.
QLocale localeFromPosixName(const QByteArray& name);

// The locale whose order texts follow: the default locale when the program has set one, otherwise
// the one the environment names for collation (LC_ALL, then LC_COLLATE, then LANG).
QLocale collationLocale();

// A collator for collationLocale(), ignoring case. Compare gives -1, 0 or 1.
class TextCollator {
public:
    TextCollator();
    ~TextCollator();
    TextCollator(const TextCollator&) = delete;
    TextCollator& operator=(const TextCollator&) = delete;

    int compare(const QString& a, const QString& b) const;

    // The order in which Compare puts texts of Windows-1250 bytes: indexes into texts, texts that
    // compare equal in no particular order. Each text is collated only as far as it takes to tell
    // it from the others (the first bytes of its sort key, then a comparison where those are
    // equal), so a sort of long texts costs about as much as one of short texts.
    std::vector<int> order(const std::vector<std::string_view>& texts) const;

private:
    // A key per text, so that a sort collates each text once instead of at every comparison (only
    // where there is no ICU collator, as its keys are QCollator's).
    QCollatorSortKey sortKey(const QString& s) const;
    std::vector<int> orderByKeys(const std::vector<std::string_view>& texts) const;
    // Under the C locale, the order of those keys (the case-folded characters' code points, equal
    // texts as given) made from the bytes with a table, without a key or a QString per text.
    std::vector<int> orderByCodePoints(const std::vector<std::string_view>& texts) const;

    // The ICU collator for the locale, named with its script ("sr_Latn_ME"), since ICU reads a
    // name without one ("sr_ME") as Cyrillic Serbian. None under the C locale or when it cannot be
    // opened; QCollator stands in then.
    void* m_icu = nullptr;
    QCollator m_collator;
    // Under the C locale Qt compares code points and its sort keys keep case; folding the text
    // first keeps the order case-blind there too.
    bool m_plain;
};
