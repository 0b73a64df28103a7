// Delete one question, delete all questions of the level, move a question to another level.
#include "frmmain.h"

void TfrmMain::mnmPopUpPopup() {}
void TfrmMain::spbObrisiClick() {}
void TfrmMain::spbObrisiSveClick() {}
void TfrmMain::mnmKat1Click(QAction*) {}
void TfrmMain::actDelExecute() {}
void TfrmMain::actObrisiSveExecute() {}
