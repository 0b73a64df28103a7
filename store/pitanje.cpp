#include "pitanje.h"

namespace {
// The fields in file order, so that Field(i) cannot drift from the declaration.
constexpr Text TPitanje::*kFields[TPitanje::FieldCount] = {
    &TPitanje::Pitanje,  &TPitanje::Odgovor,  &TPitanje::Netacno1,
    &TPitanje::Netacno2, &TPitanje::Netacno3, &TPitanje::Netacno4,
    &TPitanje::Netacno5, &TPitanje::Netacno6, &TPitanje::Kategorija,
};
} // namespace

Text& TPitanje::Field(int i) {
    return this->*kFields[i];
}
const Text& TPitanje::Field(int i) const {
    return this->*kFields[i];
}
