// The words of a spelling finding: see spellingwords.h.
#include "spellingwords.h"

#include "format/cp1250.h"

namespace catalogue {

// Appends to out without clearing it, so a caller can put its own text before the finding.
void describeUnknownWordInto(std::string& out, std::string_view word,
                             const QStringList& suggestions) {
    out += "nepoznata rec \"";
    appendUtf8(out, word);
    out += '"';
    // Without suggestions the text ends at the closing quote, with no empty brackets.
    if (suggestions.isEmpty())
        return;
    out += " (predlozi: ";
    out += suggestions.join(QStringLiteral(", ")).toStdString();
    out += ')';
}

std::string spellingNotChecked(const QString& dictionary) {
    return "Pravopis se ne proverava: recnik " + dictionary.toStdString() +
           " nije instaliran (paket hunspell-sr, hunspell-hr ili hunspell-bs).";
}

// Nothing is compared here: the sentence holds only if the caller has found words greater than
// most.
std::string tooManyUnknownWords(size_t words, size_t most) {
    return "Nepoznatih reci ima " + std::to_string(words) + ", vise od " + std::to_string(most) +
           ": navode se bez predloga.";
}

} // namespace catalogue
