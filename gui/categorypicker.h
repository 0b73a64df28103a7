#pragma once
// The category picker: a drop-down placed over the category cell of the selected row of the
// question list, which reports the category the user picks or types (categoryChosen) and hides
// itself. Placing it, or leaving it, changes nothing.
#include <QComboBox>

class QuestionListView;

class CategoryPicker : public QComboBox {
    Q_OBJECT
public:
    // The picker lies over `list`, a sibling under the same parent.
    CategoryPicker(QuestionListView* list, QWidget* parent);

    // Places the picker over the category cell of the selected row with its list open, when x
    // (in the list view's coordinates) lies strictly inside that cell's span; hides it otherwise.
    void placeAt(int x);
    // Places the picker over the selected row's cell with its list open, as a press in the
    // middle of the cell does (F4 or Alt+Down in the list).
    void openFromKeyboard();
    // The keyboard focus is in the picker or in its open list.
    bool hasKeyboardFocus() const;

signals:
    // The user picked or typed a category (as shown; the picker refuses characters outside
    // Windows-1250). The picker hides itself right after.
    void categoryChosen(const QString& category);

protected:
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void commit();
    // The left edge of the category cell in the list view's coordinates.
    int cellLeft() const;
    // Keeps the picker over the row it edits when the list scrolls, or hides it when that row
    // leaves the view.
    void followRow();

    QuestionListView* m_list;
    int m_row = -1; // the row the picker edits while shown
};
