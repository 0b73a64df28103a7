// The category picker: a drop-down placed over the category cell of the selected row, which
// writes the category the user picks or types straight into the question.
#include "frmmain.h"

#include "format/cp1250.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>

void TfrmMain::PlaceCategoryPicker(int X, int) {
    const int row = lstList->SelectedRow();
    if (row < 0) {
        cm->hide();
        return;
    }
    // The cell's left edge is where the first eight columns end, as they are now sized and
    // ordered; when that lies beyond the list, the picker takes the list's rightmost pixels.
    const int w9 = lstList->LastVisualColumnWidth();
    int left = lstList->VisualColumnsWidth(8);
    if (left > lstList->width())
        left = lstList->width() - w9;
    if (!(left < X && X < left + w9)) {
        cm->hide();
        return;
    }
    {
        // Placing the picker is not a change of the category.
        const QSignalBlocker quiet(cm);
        cm->setGeometry(left, lstList->RowTop(row) + lstList->y(), w9, cm->height());
        // The item the list holds as chosen is the row's own category (none when the category is
        // not among the names). With any other item held as chosen, picking the empty item would
        // change neither the item nor the text: the toolkit would then report the stale text,
        // and the category could not be cleared.
        const QString category = fromCp1250(lstList->Model()->Record(row)->Kategorija);
        cm->setCurrentIndex(cm->findText(category, Qt::MatchExactly | Qt::MatchCaseSensitive));
        cm->setEditText(category);
        cm->show();
        cm->raise();
    }
    cm->setFocus(Qt::OtherFocusReason);
    cm->showPopup();
}

void TfrmMain::lstListMouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y) {
    PlaceCategoryPicker(X, Y);
}

void TfrmMain::cmChange() {
    const int row = lstList->SelectedRow();
    if (row >= 0 && DatabaseOpen()) {
        // The picker's box refuses characters outside Windows-1250; the file holds 255 bytes a
        // text, so a longer paste is cut there.
        if (auto bytes = toCp1250(cm->currentText())) {
            if (bytes->size() > MaxTextBytes)
                bytes->resize(MaxTextBytes);
            lstList->Model()->Record(row)->Kategorija = *bytes;
            lstList->Model()->RowChanged(row);
            Baza->setModified(true);
        }
    }
    const bool hadFocus = cm->hasFocus();
    cm->hide();
    if (hadFocus)
        lstList->setFocus(Qt::OtherFocusReason);
}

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
