// The "O programu..." command.
#include "frmmain.h"

void TfrmMain::Oprogramu1Click() {}
