#include "collation.h"

#include "format/parallel.h"

#include "format/cp1250.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unicode/ucol.h>
#include <unicode/uiter.h>

namespace {

// ICU reads a text through this iterator, one Windows-1250 byte to one UTF-16 unit, so that a text
// is decoded only as far as the collator looks into it. The index bookkeeping is ICU's own string
// iterator's; only the three functions that read a unit are replaced.
const std::array<UChar, 256>& Cp1250Units() {
    static const std::array<UChar, 256> units = [] {
        std::array<UChar, 256> u{};
        for (int b = 0; b < 256; ++b)
            u[static_cast<size_t>(b)] = cp1250ToChar(static_cast<unsigned char>(b)).unicode();
        return u;
    }();
    return units;
}

const unsigned char* Bytes(const UCharIterator* it) {
    return static_cast<const unsigned char*>(it->context);
}

UChar32 U_CALLCONV Cp1250Current(UCharIterator* it) {
    return it->index < it->limit ? Cp1250Units()[Bytes(it)[it->index]] : U_SENTINEL;
}

UChar32 U_CALLCONV Cp1250Next(UCharIterator* it) {
    return it->index < it->limit ? Cp1250Units()[Bytes(it)[it->index++]] : U_SENTINEL;
}

UChar32 U_CALLCONV Cp1250Previous(UCharIterator* it) {
    return it->index > it->start ? Cp1250Units()[Bytes(it)[--it->index]] : U_SENTINEL;
}

void IterateCp1250(UCharIterator& it, std::string_view text) {
    static const char none = 0;
    uiter_setString(&it, reinterpret_cast<const UChar*>(text.empty() ? &none : text.data()),
                    static_cast<int32_t>(text.size()));
    it.context = text.empty() ? &none : text.data();
    it.current = Cp1250Current;
    it.next = Cp1250Next;
    it.previous = Cp1250Previous;
}

uint64_t BigEndian64(const uint8_t* b) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | b[i];
    return v;
}

// The ICU collator for a locale, case ignored (secondary strength), with the attributes QCollator
// sets, so that it orders as QCollator does wherever the two are given the same locale name.
UCollator* OpenCollator(const QLocale& locale) {
    if (locale.language() == QLocale::C)
        return nullptr;
    QByteArray name = QLocale::languageToCode(locale.language()).toLatin1();
    if (locale.script() != QLocale::AnyScript)
        name += '_' + QLocale::scriptToCode(locale.script()).toLatin1();
    if (locale.territory() != QLocale::AnyTerritory)
        name += '_' + QLocale::territoryToCode(locale.territory()).toLatin1();
    UErrorCode status = U_ZERO_ERROR;
    UCollator* c = ucol_open(name.constData(), &status);
    if (U_FAILURE(status))
        return nullptr;
    ucol_setAttribute(c, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
    ucol_setAttribute(c, UCOL_STRENGTH, UCOL_SECONDARY, &status);
    ucol_setAttribute(c, UCOL_NUMERIC_COLLATION, UCOL_OFF, &status);
    ucol_setAttribute(c, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    if (U_FAILURE(status)) {
        ucol_close(c);
        return nullptr;
    }
    return c;
}

const UChar* Utf16(const QString& s) {
    return reinterpret_cast<const UChar*>(s.utf16());
}

} // namespace

QLocale localeFromPosixName(const QByteArray& name) {
    QByteArray base = name;
    QByteArray modifier;
    if (const qsizetype at = base.indexOf('@'); at >= 0) {
        modifier = base.mid(at + 1).toLower();
        base.truncate(at);
    }
    if (const qsizetype dot = base.indexOf('.'); dot >= 0)
        base.truncate(dot);
    const QLocale locale(QString::fromLatin1(base));
    if (modifier == "latin")
        return QLocale(locale.language(), QLocale::LatinScript, locale.territory());
    if (modifier == "cyrillic")
        return QLocale(locale.language(), QLocale::CyrillicScript, locale.territory());
    return locale;
}

QLocale collationLocale() {
    if (QLocale() != QLocale::system())
        return QLocale();
    // The variables in the order in which the C library looks for the collation locale.
    for (const char* variable : {"LC_ALL", "LC_COLLATE", "LANG"}) {
        const QByteArray name = qgetenv(variable);
        if (!name.isEmpty())
            return localeFromPosixName(name);
    }
    return QLocale::system();
}

TextCollator::TextCollator() : m_collator(collationLocale()) {
    m_icu = OpenCollator(m_collator.locale());
    m_plain = m_collator.locale().language() == QLocale::C;
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
}

TextCollator::~TextCollator() {
    if (m_icu)
        ucol_close(static_cast<UCollator*>(m_icu));
}

int TextCollator::compare(const QString& a, const QString& b) const {
    int r;
    if (m_icu)
        r = ucol_strcoll(static_cast<const UCollator*>(m_icu), Utf16(a),
                         static_cast<int32_t>(a.size()), Utf16(b), static_cast<int32_t>(b.size()));
    else
        r = m_collator.compare(a, b);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

QCollatorSortKey TextCollator::sortKey(const QString& s) const {
    return m_collator.sortKey(m_plain ? s.toCaseFolded() : s);
}

std::vector<int> TextCollator::order(const std::vector<std::string_view>& texts) const {
    if (!m_icu)
        return m_plain ? orderByCodePoints(texts) : orderByKeys(texts);
    const auto* coll = static_cast<const UCollator*>(m_icu);

    // A long list is put in order on two threads: each makes the key parts of one half and sorts
    // them, the halves are merged, and each then orders the ties of half of the runs. A collator
    // is used by one thread at a time, so the second thread has a copy of its own.
    constexpr size_t kWorthTwoThreads = 4096;
    UErrorCode cloned = U_ZERO_ERROR;
    const std::unique_ptr<UCollator, void (*)(UCollator*)> copy(
        texts.size() >= kWorthTwoThreads ? ucol_clone(coll, &cloned) : nullptr, ucol_close);
    const UCollator* const second = copy && U_SUCCESS(cloned) ? copy.get() : nullptr;

    // The first 16 bytes of every text's sort key (ICU makes them without collating the rest of
    // the text), as two numbers that compare as the bytes do.
    constexpr int32_t kPart = 16;
    struct Entry {
        uint64_t high;
        uint64_t low;
        int index;
        bool more; // the key goes on past these bytes
    };
    const auto before = [](const Entry& a, const Entry& b) {
        return a.high != b.high ? a.high < b.high : a.low < b.low;
    };
    std::vector<Entry> entries(texts.size());
    // The key parts of entries [from, to), sorted by them; false when ICU fails.
    const auto keyParts = [&](const UCollator* c, size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            UCharIterator it;
            IterateCp1250(it, texts[i]);
            uint32_t state[2] = {0, 0};
            uint8_t part[kPart];
            UErrorCode status = U_ZERO_ERROR;
            // Past the end of the key, ICU fills the part with zero bytes, which sort first.
            const int32_t n = ucol_nextSortKeyPart(c, &it, state, part, kPart, &status);
            if (U_FAILURE(status))
                return false;
            entries[i] = {BigEndian64(part), BigEndian64(part + 8), static_cast<int>(i),
                          n == kPart};
        }
        std::sort(entries.begin() + static_cast<std::ptrdiff_t>(from),
                  entries.begin() + static_cast<std::ptrdiff_t>(to), before);
        return true;
    };
    const size_t half = second ? texts.size() / 2 : texts.size();
    bool firstDone = false;
    bool secondDone = false;
    runBoth(
        second != nullptr, [&] { secondDone = keyParts(second, half, texts.size()); },
        [&] { firstDone = keyParts(coll, 0, half); });
    if (!firstDone || (second && !secondDone))
        return orderByKeys(texts);
    std::inplace_merge(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(half),
                       entries.end(), before);

    // Texts whose keys begin alike are put in order by comparing them, which collates each pair
    // from where they begin to differ: the runs that begin in [from, to).
    const auto ties = [&](const UCollator* c, size_t from, size_t to) {
        const auto less = [c, &texts](const Entry& a, const Entry& b) {
            UCharIterator ia;
            UCharIterator ib;
            IterateCp1250(ia, texts[static_cast<size_t>(a.index)]);
            IterateCp1250(ib, texts[static_cast<size_t>(b.index)]);
            UErrorCode status = U_ZERO_ERROR;
            return ucol_strcollIter(c, &ia, &ib, &status) == UCOL_LESS && U_SUCCESS(status);
        };
        // A run that began before from is the other thread's.
        while (from > 0 && from < entries.size() && !before(entries[from - 1], entries[from]))
            ++from;
        for (size_t first = from; first < to;) {
            size_t last = first + 1;
            while (last < entries.size() && !before(entries[first], entries[last]))
                ++last;
            if (entries[first].more && last - first > 1)
                std::sort(entries.begin() + static_cast<std::ptrdiff_t>(first),
                          entries.begin() + static_cast<std::ptrdiff_t>(last), less);
            first = last;
        }
    };
    runBoth(
        second != nullptr, [&] { ties(second, half, entries.size()); },
        [&] { ties(coll, 0, half); });

    std::vector<int> order;
    order.reserve(entries.size());
    for (const Entry& e : entries)
        order.push_back(e.index);
    return order;
}

namespace {

// Each Windows-1250 byte's case-folded character under the C locale, as a rank from 1 that orders
// as the characters' code points do (0 is the end of a text). Empty when some byte folds to more
// than one character: the ranks could not stand for the folded texts then.
struct PlainRanks {
    std::array<uint8_t, 256> rank{};
    bool usable = false;
};

const PlainRanks& plainRanks() {
    static const PlainRanks ranks = [] {
        PlainRanks r;
        std::array<char16_t, 256> folded{};
        for (int b = 0; b < 256; ++b) {
            const QString f = QString(cp1250ToChar(static_cast<unsigned char>(b))).toCaseFolded();
            if (f.size() != 1 || f[0].isSurrogate())
                return r;
            folded[static_cast<size_t>(b)] = f[0].unicode();
        }
        std::array<char16_t, 256> distinct = folded;
        std::sort(distinct.begin(), distinct.end());
        const auto end = std::unique(distinct.begin(), distinct.end());
        if (end - distinct.begin() > 255)
            return r;
        for (size_t b = 0; b < 256; ++b)
            r.rank[b] = static_cast<uint8_t>(
                1 + (std::lower_bound(distinct.begin(), end, folded[b]) - distinct.begin()));
        r.usable = true;
        return r;
    }();
    return ranks;
}

} // namespace

std::vector<int> TextCollator::orderByCodePoints(const std::vector<std::string_view>& texts) const {
    const PlainRanks& ranks = plainRanks();
    if (!ranks.usable)
        return orderByKeys(texts);
    // The ranks of a text's first 16 bytes as two numbers that compare as the ranks do; a shorter
    // text has zeros past its end, so it comes before every longer one that begins with it.
    struct Entry {
        uint64_t high;
        uint64_t low;
        int index;
    };
    // QCollator's keys under the C locale compare as C strings do, so a text ends at its first
    // NUL byte for the order (the entry dialog never makes one; a damaged file may hold one).
    std::vector<std::string_view> upToNul(texts.begin(), texts.end());
    for (std::string_view& t : upToNul)
        t = t.substr(0, t.find('\0'));
    std::vector<Entry> entries(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string_view t = upToNul[i];
        uint64_t part[2] = {0, 0};
        for (size_t k = 0; k < 16; ++k)
            part[k / 8] = (part[k / 8] << 8) |
                          (k < t.size() ? ranks.rank[static_cast<unsigned char>(t[k])] : 0u);
        entries[i] = {part[0], part[1], static_cast<int>(i)};
    }
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        if (a.high != b.high)
            return a.high < b.high;
        if (a.low != b.low)
            return a.low < b.low;
        const std::string_view x = upToNul[static_cast<size_t>(a.index)];
        const std::string_view y = upToNul[static_cast<size_t>(b.index)];
        for (size_t k = 16; k < x.size() && k < y.size(); ++k) {
            const uint8_t rx = ranks.rank[static_cast<unsigned char>(x[k])];
            const uint8_t ry = ranks.rank[static_cast<unsigned char>(y[k])];
            if (rx != ry)
                return rx < ry;
        }
        if (x.size() != y.size())
            return x.size() < y.size();
        return a.index < b.index; // equal texts as given, as the keys' stable sort leaves them
    });
    std::vector<int> order;
    order.reserve(entries.size());
    for (const Entry& e : entries)
        order.push_back(e.index);
    return order;
}

std::vector<int> TextCollator::orderByKeys(const std::vector<std::string_view>& texts) const {
    std::vector<std::pair<QCollatorSortKey, int>> keyed;
    keyed.reserve(texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        keyed.emplace_back(sortKey(fromCp1250(texts[i])), static_cast<int>(i));
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
    std::vector<int> order;
    order.reserve(keyed.size());
    for (const auto& k : keyed)
        order.push_back(k.second);
    return order;
}
