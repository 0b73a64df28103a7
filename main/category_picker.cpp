// The category picker placed over the category cell of the selected row.
#include "frmmain.h"

#include <QComboBox>

void TfrmMain::PlaceCategoryPicker(int, int) {
    cm->hide();
}
void TfrmMain::lstListMouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y) {
    PlaceCategoryPicker(X, Y);
}
void TfrmMain::cmChange() {}
void TfrmMain::cmExit() {
    PlaceCategoryPicker(0, 0);
}
void TfrmMain::chkSortMouseDown() {
    PlaceCategoryPicker(0, 0);
}
void TfrmMain::lstListResize() {
    cm->hide();
}
void TfrmMain::Panel3Click() {
    cm->hide();
}
