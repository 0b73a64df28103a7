// The category picker: a drop-down placed over the category cell of the selected row, which
// writes the category the user picks or types straight into the question.
#include "frmmain.h"

#include "platform/cp1250.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalBlocker>

namespace {

// The picker opens its list while the mouse button that placed it is still down, so the release
// comes to the open list from outside it, and the toolkit would close the list at once. A release
// outside the open list is no choice: the list stays open until an item is picked, the user
// presses elsewhere or closes it.
class TKeepListOpen : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonRelease || !watched->isWidgetType())
            return false;
        const auto* release = static_cast<QMouseEvent*>(event);
        return !static_cast<QWidget*>(watched)->rect().contains(release->position().toPoint());
    }
};

// Readies the picker, once, for being placed by a press.
void prepareForPlacing(QComboBox* picker) {
    // The pop-up window that holds the picker's list.
    QWidget* popup = picker->view()->parentWidget();
    const QString name = QStringLiteral("keepListOpen");
    if (!popup || popup->findChild<QObject*>(name, Qt::FindDirectChildrenOnly))
        return;
    auto* guard = new TKeepListOpen(popup);
    guard->setObjectName(name);
    popup->installEventFilter(guard);
    // When its text field loses the focus (as it does when the list opens), the toolkit makes a
    // text that matches a name in all but case into that name, and reports it as a pick: "sport"
    // would become "Sport" and be written just by opening the picker. Matching by case keeps the
    // row's category as it is.
    if (QCompleter* completer = picker->completer())
        completer->setCaseSensitivity(Qt::CaseSensitive);
}

} // namespace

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
        const QString category = platform::FromCp1250(lstList->Model()->Record(row)->Kategorija);
        cm->setCurrentIndex(cm->findText(category, Qt::MatchExactly | Qt::MatchCaseSensitive));
        cm->setEditText(category);
        cm->show();
        cm->raise();
    }
    cm->setFocus(Qt::OtherFocusReason);
    prepareForPlacing(cm);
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
        if (auto bytes = platform::ToCp1250(cm->currentText())) {
            if (bytes->size() > MaxTextBytes)
                bytes->resize(MaxTextBytes);
            lstList->Model()->Record(row)->Kategorija = *bytes;
            lstList->Model()->RowChanged(row);
            Baza->Modified = true;
        }
    }
    const bool hadFocus = cm->hasFocus();
    cm->hide();
    if (hadFocus)
        lstList->setFocus(Qt::OtherFocusReason);
}

void TfrmMain::cmExit() {
    // Opening the picker's own list takes the focus into that list, a window of its own; that is
    // not leaving the picker, which would otherwise vanish the moment it is placed.
    const QWidget* focus = QApplication::focusWidget();
    if (focus && focus->window() == cm->view()->window())
        return;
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
