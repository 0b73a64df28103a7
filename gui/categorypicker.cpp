// The category picker: its one-time set-up, where it is placed, and how a pick or a keystroke
// commits.
#include "categorypicker.h"

#include "messages.h"
#include "questionlistmodel.h"
#include "questionlistview.h"
#include "style.h"
#include "textguard.h"

#include "core/categories.h"
#include "core/question.h"
#include "format/cp1250.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>

namespace {

// The picker opens its list while the mouse button that placed it is still down, so the release
// comes to the open list from outside it, and the toolkit would close the list at once. A release
// outside the open list is no choice: the list stays open until an item is picked, the user
// presses elsewhere or closes it.
class KeepListOpen : public QObject {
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

} // namespace

CategoryPicker::CategoryPicker(QuestionListView* list, QWidget* parent)
    : QComboBox(parent), m_list(list) {
    setObjectName(QStringLiteral("cm"));
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setMaxVisibleItems(15);
    for (std::string_view name : CategoryNames)
        addItem(fromCp1250(name));
    // The empty item clears the category: a screen reader says so rather than nothing.
    setItemData(findText(QString(), Qt::MatchExactly),
                QString::fromLatin1(messages::NoCategoryName), Qt::AccessibleTextRole);
    view()->setAccessibleName(
        list->model()->headerData(list->model()->columnCount() - 1, Qt::Horizontal).toString());
    {
        QPalette p = palette();
        p.setColor(QPalette::Base, QApplication::palette().color(QPalette::Base));
        setPalette(p);
    }
    // A name wider than the list shows its beginning, cut at the right edge as in a Windows list,
    // not shortened in the middle.
    style::useListItemHeight(this);
    view()->setTextElideMode(Qt::ElideNone);
    setGeometry(544, 152, 81, 21);
    setEditText(QStringLiteral("cm"));
    hide();
    raise();
    guardCp1250(this);
    // The pop-up window that holds the picker's list.
    QWidget* popup = view()->parentWidget();
    popup->installEventFilter(new KeepListOpen(popup));
    // When its text field loses the focus (as it does when the list opens), the toolkit makes a
    // text that matches a name in all but case into that name, and reports it as a pick: "sport"
    // would become "Sport" and be written just by opening the picker. Matching by case keeps the
    // row's category as it is.
    completer()->setCaseSensitivity(Qt::CaseSensitive);
    // A change made by the user, by picking an item or by typing; placing the picker sets its
    // item and text with these signals blocked. Picking an item sets the text and then reports
    // the pick: the first of the two commits and hides the picker, so the second finds it hidden.
    connect(this, &QComboBox::activated, this, [this] {
        if (isVisible())
            commit();
    });
    connect(this, &QComboBox::editTextChanged, this, [this] {
        if (isVisible())
            commit();
    });
    lineEdit()->setMaxLength(int(MaxTextBytes));

    // A press on the list places it (or hides it); the list changing size hides it.
    connect(m_list, &QuestionListView::mousePressed, this,
            [this](Qt::MouseButton, Qt::KeyboardModifiers, QPoint pos) { placeAt(pos.x()); });
    connect(m_list, &QuestionListView::resized, this, &QWidget::hide);
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &CategoryPicker::followRow);
    // Keys pressed while the list is open, and the keys that open it from the list of questions.
    view()->installEventFilter(this);
    m_list->installEventFilter(this);
}

int CategoryPicker::cellLeft() const {
    // The cell's left edge is where the first eight columns end, as they are now sized and
    // ordered; when that lies beyond the list, the picker takes the list's rightmost pixels.
    const int left = m_list->visualColumnsWidth(8);
    return left > m_list->width() ? m_list->width() - m_list->lastVisualColumnWidth() : left;
}

void CategoryPicker::openFromKeyboard() {
    // As a press in the middle of the cell would.
    if (m_list->selectedRow() >= 0)
        placeAt(cellLeft() + m_list->lastVisualColumnWidth() / 2);
}

void CategoryPicker::placeAt(int x) {
    const int row = m_list->selectedRow();
    if (row < 0) {
        hide();
        return;
    }
    const int w9 = m_list->lastVisualColumnWidth();
    const int left = cellLeft();
    if (!(left < x && x < left + w9)) {
        hide();
        return;
    }
    {
        // Placing the picker is not a change of the category.
        const QSignalBlocker quiet(this);
        setGeometry(left, m_list->rowTop(row) + m_list->y(), w9, height());
        m_row = row;
        // The item the list holds as chosen is the row's own category (none when the category is
        // not among the names). With any other item held as chosen, picking the empty item would
        // change neither the item nor the text: the toolkit would then report the stale text,
        // and the category could not be cleared.
        const QString category = fromCp1250(m_list->questions()->record(row)->Kategorija);
        setCurrentIndex(findText(category, Qt::MatchExactly | Qt::MatchCaseSensitive));
        setEditText(category);
        // Named for what it edits: the row's category, the row told by its question. (Where
        // a combo box is named by its value, as on Linux, the description says what it is.)
        const QAbstractItemModel* rows = m_list->model();
        const QString column = rows->headerData(rows->columnCount() - 1, Qt::Horizontal).toString();
        setAccessibleName(column);
        setAccessibleDescription(column + QLatin1String(": ") +
                                 rows->index(row, 0).data().toString());
        lineEdit()->setAccessibleName(column);
        show();
        raise();
    }
    setFocus(Qt::OtherFocusReason);
    showPopup();
}

void CategoryPicker::followRow() {
    if (!isVisible())
        return;
    const int top = m_list->rowTop(m_row);
    const QRect rows = m_list->viewport()->geometry();
    if (m_row < 0 || top < rows.top() || top >= rows.bottom()) {
        hidePopup();
        hide();
        return;
    }
    move(x(), top + m_list->y());
}

bool CategoryPicker::eventFilter(QObject* watched, QEvent* event) {
    // The open list works as a Windows drop-down's: an arrow key picks the next or the previous
    // name, which is a change and commits it; a typed character goes into the text field, which
    // commits the text it leaves there. Enter and the window's other keys never get here: the
    // window takes them first.
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        // F4 and Alt+Down open the picker over the selected row's cell, as they open a combo
        // box; with no row selected Alt+Down is the list's own.
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods =
            key->modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier);
        const bool opens = (mods == Qt::NoModifier && key->key() == Qt::Key_F4) ||
                           (mods == Qt::AltModifier && key->key() == Qt::Key_Down);
        if (!opens || m_list->selectedRow() < 0)
            return false;
        openFromKeyboard();
        return true;
    }
    if (watched != view() || event->type() != QEvent::KeyPress || !isVisible())
        return QComboBox::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers mods =
        key->modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier);
    if (mods == Qt::NoModifier && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up)) {
        // The highlighted name; none while the text is not among the names and the pointer has
        // not moved over the list.
        const QModelIndex current = view()->currentIndex();
        const int highlighted =
            current.isValid() && view()->selectionModel()->isSelected(current) ? current.row() : -1;
        int next = highlighted < 0 ? 0 : highlighted + (key->key() == Qt::Key_Down ? 1 : -1);
        next = std::clamp(next, 0, count() - 1);
        if (next != highlighted || currentIndex() != next) {
            hidePopup();
            {
                const QSignalBlocker quiet(this);
                setCurrentIndex(next);
                setEditText(itemText(next));
            }
            commit();
        }
        return true;
    }
    const bool typing = !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
                        (key->key() == Qt::Key_Backspace ||
                         (!key->text().isEmpty() && key->text().at(0).isPrint()));
    if (typing) {
        hidePopup();
        QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers(), key->text(),
                       key->isAutoRepeat(), ushort(key->count()));
        QApplication::sendEvent(lineEdit(), &copy);
        return true;
    }
    return QComboBox::eventFilter(watched, event);
}

bool CategoryPicker::hasKeyboardFocus() const {
    return hasFocus() || (view() && view()->hasFocus());
}

void CategoryPicker::commit() {
    emit categoryChosen(currentText());
    const bool hadFocus = hasFocus();
    hide();
    if (hadFocus)
        m_list->setFocus(Qt::OtherFocusReason);
}

void CategoryPicker::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    // Opening its own list moves the focus into the list, a window of its own; that is not
    // leaving the picker, which would otherwise vanish the moment it is placed. Leaving it
    // places it anew, which hides it unless the selected row's category cell is at x = 0.
    const QWidget* focus = QApplication::focusWidget();
    const bool intoOwnList = focus && focus->window() == view()->window();
    if (event->reason() != Qt::PopupFocusReason && !intoOwnList)
        placeAt(0);
}
