#include "frmabout.h"

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent) {}
