#pragma once
// The words of a spelling finding of `kvizomat-tool proveri --pravopis`, and what the tool says
// where no dictionary is installed.
#include <QStringList>

#include <string>
#include <string_view>

namespace catalogue {

// "nepoznata rec "protice" (predlozi: protiče, protiće)": the word in Windows-1250, the
// suggestions as the dictionary spells them; written in UTF-8.
void describeUnknownWordInto(std::string& out, std::string_view word,
                             const QStringList& suggestions);

// Said once, on the error stream, when --pravopis finds no dictionary for the locale.
std::string spellingNotChecked(const QString& dictionary);

// Said once, on the error stream, when there are more distinct unknown words than get
// suggestions.
std::string tooManyUnknownWords(size_t words, size_t most);

} // namespace catalogue
