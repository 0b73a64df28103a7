#include "validation.h"

TEntryCheck ValidateEntry(const std::array<QString, 8>& texts) {
    if (texts[0].isEmpty())
        return {false, "Morate uneti PITANJE!", TEntryFocus::Pitanje};
    if (texts[1].isEmpty())
        return {false, "Morate uneti ODGOVOR pitanja!", TEntryFocus::Odgovor};
    // The first three wrong answers are required; the other three may be left out in any mix.
    int given = 0;
    for (size_t i = 2; i < 5; ++i)
        given += texts[i].isEmpty() ? 0 : 1;
    if (given < 3)
        return {false, "Morate uneti najmanje prva tri NETACNa odgovora", TEntryFocus::None};
    return {};
}
