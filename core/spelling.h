#pragma once
// The spelling rules, written once for the entry dialog and for `kvizomat-tool proveri
// --pravopis`: how a Windows-1250 text splits into words, which words are not checked at all
// (numbers, words with digits, single letters, abbreviations in capitals), the suggestions for an
// unknown word (the same word with the marks of č ć š ž đ put back or taken off first, then the
// words one slip away), the user's own word list kept beside the database, and the dictionary
// behind an interface (hunspell's in the program, a fake in tests). The dictionary's language
// follows the user's locale as the sort does: Croatian or Bosnian where it says so, Serbian Latin
// otherwise. No widget and no sentence shown to the user is made here.
#include <QLocale>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <string_view>
#include <vector>

// A word of a text: where it begins and how many bytes (in Windows-1250, characters) it takes.
struct WordSpan {
    int start = 0;
    int length = 0;
    bool operator==(const WordSpan&) const = default;
};

// The words of a Windows-1250 text: runs of letters and digits; anything else (blanks, marks of
// punctuation, a hyphen, an apostrophe) separates them.
std::vector<WordSpan> splitWords(std::string_view text);

// Whether a word is looked up at all: not a number or a word with a digit in it, not a single
// letter, not an abbreviation (a word of up to four letters, all capitals).
bool isCheckedWord(std::string_view word);

namespace spellingdetail {
// What each Windows-1250 byte is to the rules above: a bit set of the kinds below.
enum ByteKind : unsigned char { WordByte = 1, DigitByte = 2, UpperByte = 4 };
const unsigned char* byteKinds();
} // namespace spellingdetail

// The same words as splitWords and isCheckedWord give, handed to found(std::string_view) one at
// a time without a list: a pass over a whole database goes through millions of them.
template <class F> void forEachCheckedWord(std::string_view text, F&& found) {
    using namespace spellingdetail;
    const unsigned char* kinds = byteKinds();
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        while (i < n && !(kinds[static_cast<unsigned char>(text[i])] & WordByte))
            ++i;
        const size_t start = i;
        bool digit = false, allUpper = true;
        while (i < n) {
            const unsigned char k = kinds[static_cast<unsigned char>(text[i])];
            if (!(k & WordByte))
                break;
            digit = digit || (k & DigitByte);
            allUpper = allUpper && (k & UpperByte);
            ++i;
        }
        const size_t length = i - start;
        if (length >= 2 && !digit && !(allUpper && length <= 4))
            found(text.substr(start, length));
    }
}

// The words that differ from `word` only in the marks of the five letters: c to č or ć, s to š,
// z to ž, d or dj to đ, the capitals alike, and the other way round for a word written with a mark
// (a wrong mark included: ć for č). Fewest changes first; the word itself is not among them. A
// word with very many such letters gives its first `limit` variants.
QStringList markVariants(const QString& word, int limit = 512);

// What a dictionary answers: whether it knows a word (as written, capitals as the dictionary
// allows them) and the words it would offer instead. Asked from one thread at a time.
class Dictionary {
public:
    virtual ~Dictionary() = default;
    virtual bool knows(const QString& word) const = 0;
    // The dictionary's own suggestions, best first; may be slow, and may be empty.
    virtual QStringList suggest(const QString& word) const = 0;
};

// The dictionary file name (without .aff / .dic) for a locale: hr_HR for Croatian, bs_BA for
// Bosnian, sr_Latn_RS for anything else.
QString dictionaryName(const QLocale& locale);

// The folders searched for a dictionary: those in DICPATH (colon-separated, as hunspell's own
// programs read it) when it is set, even empty; otherwise /usr/share/hunspell.
QStringList dictionaryFolders();

// Hunspell's dictionary of that name from the first of the folders that holds both of its files;
// none when none does (spelling is then not checked). Words are converted to and from the
// dictionary's own encoding (UTF-8 or an ISO 8859 one); a word it cannot hold is not known.
std::unique_ptr<Dictionary> openHunspell(const QString& name, const QStringList& folders);
// The one for the user's locale (collationLocale) from dictionaryFolders().
std::unique_ptr<Dictionary> openUserDictionary();

// The user's own word list: "Dodaj u recnik" keeps a word here. A plain UTF-8 text file, one word
// a line, beside the database; read when the checker is made; deleting the file forgets the
// words. This is the one thing besides the questions that the program remembers, kept only by the
// user's own act.
inline constexpr char UserWordListName[] = "recnik_user.txt";
// The list's file in a database's folder (ending in '/' or not).
QString userWordListPath(const QString& folder);

class UserWords {
public:
    UserWords() = default;
    // The words of the file at path (none when it is missing or unreadable); add() appends there.
    explicit UserWords(QString path);
    bool contains(const QString& word) const;
    // Keeps the word: in memory at once, and appended to the file, which is created when missing.
    // False when the file could not be written (the word is still known until the program ends).
    bool add(const QString& word);
    const QString& path() const { return m_path; }

private:
    QString m_path;
    QSet<QString> m_words;
};

// The check of texts by those rules against one dictionary, the user's word list and the words
// the user has chosen to pass over for now ("Zanemari", not remembered). Without a dictionary
// nothing is unknown. One thread at a time.
class SpellChecker {
public:
    SpellChecker(std::unique_ptr<Dictionary> dictionary, UserWords words);
    ~SpellChecker();

    bool hasDictionary() const { return m_dictionary != nullptr; }

    // Whether the word (UTF-16, as a box holds it) is known: in the word list, passed over, or
    // known to the dictionary. Not kept: hunspell answers a word in a few microseconds, and a
    // keystroke asks all the words of its box again (kv_bench: a full question box asked whole
    // takes less than a tenth of a millisecond).
    bool knows(const QString& word) const;
    // The words of a Windows-1250 text that are checked and not known.
    std::vector<WordSpan> unknownWords(std::string_view text) const;

    // Up to max suggestions for an unknown word: its mark variants the dictionary knows first,
    // then the known words one slip away (two neighbours swapped, a letter dropped, put in or
    // replaced; for words of up to MaxSlipWordLength letters), then the dictionary's own
    // suggestions when `dictionaryToo` (slow with some dictionaries: hunspell takes seconds for one
    // Serbian word).
    QStringList suggestions(const QString& word, int max, bool dictionaryToo = false) const;
    // The longest word for which the slips are tried.
    static constexpr int MaxSlipWordLength = 30;

    // "Dodaj u recnik": known from now on, and written to the word list (false when it could not
    // be written).
    bool addWord(const QString& word);
    // "Zanemari": known until the checker is gone.
    void ignoreWord(const QString& word);
    const UserWords& userWords() const { return m_userWords; }

private:
    std::unique_ptr<Dictionary> m_dictionary;
    UserWords m_userWords;
    QSet<QString> m_ignored;
};
