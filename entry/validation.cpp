/*
 * Runs the core check on the eight texts and passes on its verdict and message unchanged; a focus
 * other than Pitanje or Odgovor becomes None.
 */
#include "validation.h"

#include "core/validation.h"

TEntryCheck ValidateEntry(const std::array<QString, 8>& texts) {
    const EntryCheck check = validateEntry(texts);
    const TEntryFocus focus = check.focus == EntryFocus::Pitanje   ? TEntryFocus::Pitanje
                              : check.focus == EntryFocus::Odgovor ? TEntryFocus::Odgovor
                                                                   : TEntryFocus::None;
    return {check.ok, check.message, focus};
}
