// The spelling rules and hunspell behind the Dictionary interface: see spelling.h.
#include "spelling.h"

#include "core/collation.h"
#include "format/cp1250.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <array>
#include <hunspell.hxx>
#include <utility>

namespace {

// Letters and digits of Windows-1250, by byte.
struct ByteClasses {
    // Indexed by the byte's value from 0 to 255, so a plain char must be cast to unsigned char
    // first: where char is signed, č or š would otherwise give a negative index.
    std::array<bool, 256> wordChar{};
    std::array<bool, 256> digit{};
    std::array<bool, 256> upper{};
};

// Built once, on the first call, by asking Qt about the character behind each byte. After that the
// tables are only read, so a pass over a text does no Unicode look-ups.
const ByteClasses& Classes() {
    static const ByteClasses classes = [] {
        ByteClasses c;
        for (int b = 0; b < 256; ++b) {
            const QChar ch = cp1250ToChar(static_cast<unsigned char>(b));
            const auto i = static_cast<size_t>(b);
            c.digit[i] = b >= '0' && b <= '9';
            // isLetter() is false for digits, so they are added by hand. Whatever sets digit also
            // sets wordChar, which lets "B2" stay one word that the digit rule can then refuse
            // whole.
            c.wordChar[i] = c.digit[i] || ch.isLetter();
            c.upper[i] = ch.isUpper();
        }
        return c;
    }();
    return classes;
}

// The mark variants of one place of a word: the text that stands there and each it may become.
struct MarkChoice {
    // Counted in QChars of the word, not in Windows-1250 bytes. The choices are kept in rising
    // order of at and never overlap, which markVariants needs to copy the text between them.
    int at;
    int length;          // 1, or 2 for "dj"
    QStringList options; // the first is what the word has
};

// The first option must be the character itself, since markVariants counts any other index as one
// change. An empty list means the character is copied as it stands. đ may become the two letters
// "dj", so a variant can be longer than its word.
QStringList optionsFor(QChar c) {
    switch (c.unicode()) {
    case u'c':
        return {QStringLiteral("c"), QStringLiteral("č"), QStringLiteral("ć")};
    case u'č':
        return {QStringLiteral("č"), QStringLiteral("ć"), QStringLiteral("c")};
    case u'ć':
        return {QStringLiteral("ć"), QStringLiteral("č"), QStringLiteral("c")};
    case u'C':
        return {QStringLiteral("C"), QStringLiteral("Č"), QStringLiteral("Ć")};
    case u'Č':
        return {QStringLiteral("Č"), QStringLiteral("Ć"), QStringLiteral("C")};
    case u'Ć':
        return {QStringLiteral("Ć"), QStringLiteral("Č"), QStringLiteral("C")};
    case u's':
        return {QStringLiteral("s"), QStringLiteral("š")};
    case u'š':
        return {QStringLiteral("š"), QStringLiteral("s")};
    case u'S':
        return {QStringLiteral("S"), QStringLiteral("Š")};
    case u'Š':
        return {QStringLiteral("Š"), QStringLiteral("S")};
    case u'z':
        return {QStringLiteral("z"), QStringLiteral("ž")};
    case u'ž':
        return {QStringLiteral("ž"), QStringLiteral("z")};
    case u'Z':
        return {QStringLiteral("Z"), QStringLiteral("Ž")};
    case u'Ž':
        return {QStringLiteral("Ž"), QStringLiteral("Z")};
    case u'd':
        return {QStringLiteral("d"), QStringLiteral("đ")};
    case u'D':
        return {QStringLiteral("D"), QStringLiteral("Đ")};
    case u'đ':
        return {QStringLiteral("đ"), QStringLiteral("dj"), QStringLiteral("d")};
    case u'Đ':
        return {QStringLiteral("Đ"), QStringLiteral("Dj"), QStringLiteral("D")};
    default:
        return {};
    }
}

// The letters a slip may have put in place of another, or left out, in a Serbian Latin word.
const QString& Alphabet() {
    // 27 small letters, without q, w, x and y; a caller that needs a capital raises it itself. The
    // length counts directly in the number of slips tried for each word.
    static const QString letters = QStringLiteral("abcčćdđefghijklmnoprsštuvzž");
    return letters;
}

// Hunspell's dictionary, its words converted to and from the encoding its .aff file names.
class HunspellDictionary : public Dictionary {
public:
    HunspellDictionary(const QString& aff, const QString& dic)
        : m_hunspell(QFile::encodeName(aff).constData(), QFile::encodeName(dic).constData()) {
        // Upper case makes the comparisons below independent of how the .aff file spells the name.
        // With the hyphen put in at place 3, "ISO8859-2" becomes "ISO-8859-2".
        QByteArray encoding = QByteArray(m_hunspell.get_dic_encoding()).toUpper();
        // Hunspell writes ISO 8859 without the first hyphen ("ISO8859-2"); the converters want it.
        if (encoding.startsWith("ISO8859"))
            encoding.insert(3, '-');
        m_utf8 = encoding == "UTF-8" || encoding == "UTF8";
        m_encoding = encoding;
    }

    // A word that cannot be written in the dictionary's encoding is unknown without hunspell being
    // asked.
    bool knows(const QString& word) const override {
        std::string bytes;
        return encode(word, bytes) && m_hunspell.spell(bytes);
    }

    QStringList suggest(const QString& word) const override {
        std::string bytes;
        if (!encode(word, bytes))
            return {};
        QStringList out;
        for (const std::string& s : m_hunspell.suggest(bytes))
            out.append(decode(s));
        return out;
    }

private:
    // False when the dictionary's encoding has no byte for a character of the word.
    bool encode(const QString& word, std::string& out) const {
        if (m_utf8) {
            out = word.toStdString();
            return true;
        }
        // Made anew for each word, so an error met in one word cannot carry over to the next.
        QStringEncoder encoder(m_encoding.constData(), QStringConverter::Flag::Stateless);
        if (!encoder.isValid())
            return false;
        const QByteArray bytes = encoder.encode(word);
        // The encoder puts a substitute where it has no byte for a character. Without this test
        // hunspell would be asked about a different word from the one given.
        if (encoder.hasError())
            return false;
        out = bytes.toStdString();
        return true;
    }
    QString decode(const std::string& bytes) const {
        if (m_utf8)
            return QString::fromStdString(bytes);
        QStringDecoder decoder(m_encoding.constData(), QStringConverter::Flag::Stateless);
        return decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    }

    // Hunspell's lookups change nothing a caller sees but are not declared const.
    mutable Hunspell m_hunspell;
    QByteArray m_encoding;
    bool m_utf8 = true;
};

} // namespace

// Packs the three tables into one byte each, for the loop in forEachCheckedWord: '7' gives
// WordByte | DigitByte = 3, 'Š' gives WordByte | UpperByte = 5, a blank gives 0. The array is
// static, so the pointer stays good until the program ends.
const unsigned char* spellingdetail::byteKinds() {
    static const std::array<unsigned char, 256> kinds = [] {
        std::array<unsigned char, 256> k{};
        const ByteClasses& c = Classes();
        for (size_t b = 0; b < 256; ++b)
            k[b] = static_cast<unsigned char>((c.wordChar[b] ? WordByte : 0) |
                                              (c.digit[b] ? DigitByte : 0) |
                                              (c.upper[b] ? UpperByte : 0));
        return k;
    }();
    return kinds.data();
}

// Each round skips separators, then takes the longest run of word bytes. "Ko je?" gives {0, 2} and
// {3, 2}.
std::vector<WordSpan> splitWords(std::string_view text) {
    const ByteClasses& c = Classes();
    std::vector<WordSpan> out;
    const int n = static_cast<int>(text.size());
    int i = 0;
    while (i < n) {
        while (i < n && !c.wordChar[static_cast<unsigned char>(text[size_t(i)])])
            ++i;
        const int start = i;
        while (i < n && c.wordChar[static_cast<unsigned char>(text[size_t(i)])])
            ++i;
        // After separators at the end of the text no run follows, and without this test an empty
        // word would be added.
        if (i > start)
            out.push_back({start, i - start});
    }
    return out;
}

// "SAD" and "NATO" are passed over as abbreviations, "EVROPA" is checked for its length and "Rim"
// for its small letters. forEachCheckedWord holds the same conditions written out again, so a
// change here must be made there too.
bool isCheckedWord(std::string_view word) {
    if (word.size() < 2)
        return false;
    const ByteClasses& c = Classes();
    bool allUpper = true;
    for (char ch : word) {
        const auto b = static_cast<unsigned char>(ch);
        if (c.digit[b])
            return false;
        allUpper = allUpper && c.upper[b];
    }
    return !(allUpper && word.size() <= 4);
}

// First collects the places that can change, then builds the combinations from left to right.
// "kuca" has one such place and gives "kuča" and "kuća"; "casa" has two, with 3 and 2 options, so
// 6 combinations, 5 of them without the word itself.
QStringList markVariants(const QString& word, int limit) {
    std::vector<MarkChoice> choices;
    for (int i = 0; i < word.size(); ++i) {
        // "dj" (and "Dj", "DJ") may stand for đ.
        if ((word[i] == u'd' || word[i] == u'D') && i + 1 < word.size() &&
            (word[i + 1] == u'j' || word[i + 1] == u'J')) {
            // Only the first letter decides the case, so "Dj" and "DJ" both become "Đ".
            const bool capital = word[i] == u'D';
            choices.push_back(
                {i, 2, {word.mid(i, 2), capital ? QStringLiteral("Đ") : QStringLiteral("đ")}});
            // Steps over the j, as the pair is one choice; the d is not offered a second time by
            // itself.
            ++i;
            continue;
        }
        const QStringList options = optionsFor(word[i]);
        if (!options.isEmpty())
            choices.push_back({i, 1, options});
    }
    // Every combination, as (changes, text): grown place by place, cut at the limit once sorted by
    // the number of changes so that the likeliest are kept.
    std::vector<std::pair<int, QString>> made{{0, QString()}};
    // The first place of the word not yet copied into the texts in made.
    int from = 0;
    for (const MarkChoice& choice : choices) {
        const QString between = word.mid(from, choice.at - from);
        std::vector<std::pair<int, QString>> next;
        for (const auto& [changes, text] : made)
            for (int o = 0; o < choice.options.size(); ++o)
                next.emplace_back(changes + (o > 0 ? 1 : 0), text + between + choice.options[o]);
        // Stable, so that variants with equally many changes keep the order of optionsFor: "kuča"
        // stays before "kuća".
        std::stable_sort(next.begin(), next.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        // One more than the limit, because the unchanged word is still among them. It alone has 0
        // changes, so it sorts first and is never cut. Cutting at every place also keeps a word
        // with many such letters from doubling or tripling the list each time.
        if (next.size() > size_t(limit) + 1)
            next.resize(size_t(limit) + 1);
        made = std::move(next);
        from = choice.at + choice.length;
    }
    QStringList out;
    // What follows the last choice. For a word with no choices this is the whole word, but made
    // then holds only the entry with 0 changes and the result is empty.
    const QString tail = word.mid(from);
    for (const auto& [changes, text] : made)
        if (changes > 0 && out.size() < limit)
            out.append(text + tail);
    return out;
}

// Only the language counts; the locale's script and country are not looked at.
QString dictionaryName(const QLocale& locale) {
    switch (locale.language()) {
    case QLocale::Croatian:
        return QStringLiteral("hr_HR");
    case QLocale::Bosnian:
        return QStringLiteral("bs_BA");
    default:
        return QStringLiteral("sr_Latn_RS");
    }
}

QStringList dictionaryFolders() {
    // Set but empty gives an empty list, not the default folder, so no dictionary is then found.
    if (qEnvironmentVariableIsSet("DICPATH"))
        return qEnvironmentVariable("DICPATH").split(u':', Qt::SkipEmptyParts);
    return {QStringLiteral("/usr/share/hunspell")};
}

// The order of the folders decides when several hold the dictionary. A folder with only one of the
// two files is passed over, never combined with another.
std::unique_ptr<Dictionary> openHunspell(const QString& name, const QStringList& folders) {
    for (const QString& folder : folders) {
        const QString base = QDir(folder).filePath(name);
        const QString aff = base + QLatin1String(".aff");
        const QString dic = base + QLatin1String(".dic");
        if (QFileInfo(aff).isReadable() && QFileInfo(dic).isReadable())
            return std::make_unique<HunspellDictionary>(aff, dic);
    }
    return nullptr;
}

std::unique_ptr<Dictionary> openUserDictionary() {
    return openHunspell(dictionaryName(collationLocale()), dictionaryFolders());
}

QString userWordListPath(const QString& folder) {
    // An empty folder means the current directory.
    return QDir(folder.isEmpty() ? QStringLiteral(".") : folder)
        .filePath(QLatin1String(UserWordListName));
}

// A file that cannot be opened leaves the list empty and reports nothing: it is the normal state
// before the first word is added.
UserWords::UserWords(QString path) : m_path(std::move(path)) {
    if (m_path.isEmpty())
        return;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // Trimming also takes off the '\r' of a file saved with Windows line ends, which would
        // otherwise become part of the word. The empty piece after the last '\n' is dropped below.
        const QString word = QString::fromUtf8(line).trimmed();
        if (!word.isEmpty())
            m_words.insert(word);
    }
}

// Works one way only: "kuća" in the list admits "Kuća", but "Beograd" does not admit "beograd".
// Just the first letter is lowered, so "KUĆA" is looked for as "kUĆA" and not found.
bool UserWords::contains(const QString& word) const {
    // A word kept in small letters is known at the start of a sentence too.
    return m_words.contains(word) || (word.size() > 1 && word[0].isUpper() &&
                                      m_words.contains(word.left(1).toLower() + word.mid(1)));
}

bool UserWords::add(const QString& word) {
    if (word.isEmpty())
        return true;
    // Before any work on the file, so that the word is known even when false is returned. With no
    // path there is nowhere to write, and the answer is false as well.
    m_words.insert(word);
    if (m_path.isEmpty())
        return false;
    QFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    // A file that lost its last line end must not glue the new word to its last word.
    const QByteArray line = word.toUtf8() + '\n';
    bool ok = true;
    if (file.size() > 0) {
        // A second handle, because the first is open for writing only and cannot read the last
        // byte.
        QFile read(m_path);
        if (read.open(QIODevice::ReadOnly) && read.seek(read.size() - 1) &&
            read.read(1) != QByteArray("\n"))
            ok = file.write("\n", 1) == 1;
    }
    // Writes are buffered, so a full disk may show only at flush(); its result has to be part of
    // the answer.
    return ok && file.write(line) == line.size() && file.flush();
}

SpellChecker::SpellChecker(std::unique_ptr<Dictionary> dictionary, UserWords words)
    : m_dictionary(std::move(dictionary)), m_userWords(std::move(words)) {}

SpellChecker::~SpellChecker() = default;

// The two sets in memory are asked before the dictionary, the slowest of the three. Without a
// dictionary every word is known, which also keeps m_dictionary from being used when null.
bool SpellChecker::knows(const QString& word) const {
    return !m_dictionary || m_userWords.contains(word) || m_ignored.contains(word) ||
           m_dictionary->knows(word);
}

// The spans count bytes of the text given, so they can be used on it directly; only the word
// itself is converted to UTF-16 for the look-up.
std::vector<WordSpan> SpellChecker::unknownWords(std::string_view text) const {
    std::vector<WordSpan> out;
    if (!m_dictionary)
        return out;
    for (const WordSpan& w : splitWords(text)) {
        const std::string_view word = text.substr(size_t(w.start), size_t(w.length));
        if (isCheckedWord(word) && !knows(fromCp1250(word)))
            out.push_back(w);
    }
    return out;
}

// Tries the sources from likeliest to least likely and returns as soon as max are found, so the
// order of the blocks is the order the user sees. Without a dictionary knows() would accept every
// candidate, hence the early return.
QStringList SpellChecker::suggestions(const QString& word, int max, bool dictionaryToo) const {
    QStringList out;
    if (!m_dictionary || max <= 0)
        return out;
    // Returns whether there is room for more, not whether the candidate was taken: a refused one
    // gives true and the search goes on. The dictionary look-up stands last because it costs most,
    // after the word itself, repeats and text outside Windows-1250 are set aside.
    const auto offer = [&](const QString& candidate) {
        // Only what the boxes and the file can hold.
        if (out.size() < max && candidate != word && !out.contains(candidate) &&
            toCp1250(candidate) && knows(candidate))
            out.append(candidate);
        return out.size() < max;
    };
    for (const QString& v : markVariants(word))
        if (!offer(v))
            return out;
    // One slip: neighbours swapped, a letter dropped, replaced or put in; a replaced or added
    // letter takes the case of the one it stands beside. Not for a run of letters longer than any
    // word: its candidates would be thousands.
    if (word.size() <= MaxSlipWordLength) {
        // For a word of 5 letters of the alphabet this makes 4 swaps, 5 drops, 5 × 26 replacements
        // and 5 × 27 insertions: 274 candidates, each a possible dictionary look-up.
        const QString& letters = Alphabet();
        for (int i = 0; i + 1 < word.size(); ++i) {
            QString s = word;
            std::swap(s[i], s[i + 1]);
            if (!offer(s))
                return out;
        }
        // remove() changes the string it is called on, so each try works on a copy.
        for (int i = 0; i < word.size(); ++i)
            if (!offer(QString(word).remove(i, 1)))
                return out;
        for (int i = 0; i < word.size(); ++i) {
            const bool upper = word[i].isUpper();
            for (QChar l : letters) {
                if (l == word[i].toLower())
                    continue;
                QString s = word;
                s[i] = upper ? l.toUpper() : l;
                if (!offer(s))
                    return out;
            }
        }
        // From 1 to size() inclusive: after each letter, the last one too, but never before the
        // first.
        for (int i = 1; i <= word.size(); ++i)
            for (QChar l : letters)
                if (!offer(QString(word).insert(i, l)))
                    return out;
    }
    // Reached only while there is still room, so the slow call is spared when the cheaper sources
    // fill the list. These words pass through offer as well, which drops those already listed.
    if (dictionaryToo)
        for (const QString& s : m_dictionary->suggest(word))
            if (!offer(s))
                return out;
    return out;
}

bool SpellChecker::addWord(const QString& word) {
    return m_userWords.add(word);
}

// Held in memory only and matched exactly as written: unlike a word of the user's list, one passed
// over in small letters is still unknown with a capital.
void SpellChecker::ignoreWord(const QString& word) {
    m_ignored.insert(word);
}
