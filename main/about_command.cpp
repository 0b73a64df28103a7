// The "O programu..." command.
#include "about/frmabout.h"
#include "forms.h"
#include "frmmain.h"

void TfrmMain::Oprogramu1Click() {
    if (frmAbout)
        frmAbout->ShowModal();
}
