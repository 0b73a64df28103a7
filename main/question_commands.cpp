// New question and change question, through the entry dialog.
#include "frmmain.h"

void TfrmMain::spbNovoPitanjeClick() {}
void TfrmMain::spbIzmeniClick() {}
void TfrmMain::actNovExecute() {}
void TfrmMain::actEditExecute() {}
