#include "frmnewedit.h"

#include <QLabel>
#include <QLineEdit>

TfrmNewEdit::TfrmNewEdit(QWidget* parent) : QDialog(parent) {
    for (QLineEdit** box :
         {&txtPitanje, &txtOdgovor, &txtN1, &txtN2, &txtN3, &txtN4, &txtN5, &txtN6})
        *box = new QLineEdit(this);
    lblVrsta = new QLabel(this);
}

bool TfrmNewEdit::Execute(bool) {
    return false;
}
