/*
 * Holds the storage for the three form pointers, which start null.
 */
#include "forms.h"

TfrmMain* frmMain = nullptr;
TfrmNewEdit* frmNewEdit = nullptr;
TfrmAbout* frmAbout = nullptr;
