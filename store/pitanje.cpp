/*
 * Lets a question's texts be reached by number: 0 is Pitanje, 8 is Kategorija.
 */
#include "pitanje.h"

Text TPitanje::*const TPitanje::kFields[TPitanje::FieldCount] = {
    &TPitanje::Pitanje,  &TPitanje::Odgovor,  &TPitanje::Netacno1,
    &TPitanje::Netacno2, &TPitanje::Netacno3, &TPitanje::Netacno4,
    &TPitanje::Netacno5, &TPitanje::Netacno6, &TPitanje::Kategorija,
};
