/*
 * Ties each index to its member: field(0) is Pitanje, field(8) is Kategorija.
 */
#include "question.h"

Text Question::*const Question::kFields[Question::FieldCount] = {
    &Question::Pitanje,  &Question::Odgovor,  &Question::Netacno1,
    &Question::Netacno2, &Question::Netacno3, &Question::Netacno4,
    &Question::Netacno5, &Question::Netacno6, &Question::Kategorija,
};
