#pragma once
// The report-style question list: whole rows selected one at a time, grid lines, columns that the
// user may resize and drag to another place but not click, a pointing hand over rows, and a
// mouse-press signal that comes after the press has moved the selection. It shows a
// QuestionListModel of its own.
#include <QTableView>

class QuestionListModel;

class QuestionListView : public QTableView {
    Q_OBJECT
public:
    explicit QuestionListView(QWidget* parent = nullptr);

    QuestionListModel* questions() const { return m_model; }

    // The row that is selected, or -1.
    int selectedRow() const;
    // Selects a row (or none with -1), as a press on it would.
    void setSelectedRow(int row);

    // Total width of the columns at the visual positions [0, count).
    int visualColumnsWidth(int count) const;
    // Width of the column at visual position 8 (the last one).
    int lastVisualColumnWidth() const;
    // The top edge of a row in the list view's own coordinates (below the header line).
    int rowTop(int row) const;

    // Scrolls only vertically: neither a press nor a key scrolls the list sideways, so that a
    // partly visible cell stays where the user pressed it.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    // Type-ahead looks in the question column, whatever cell was pressed last.
    void keyboardSearch(const QString& search) override;

signals:
    // After a press of any mouse button has been handled by the view; pos in the list view's
    // coordinates.
    void mousePressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
    // The list view changed size.
    void resized();
    // The rows have been painted.
    void painted();
    // One row gained or lost the selection; a move from one row to another reports the
    // deselection first.
    void rowSelectionChanged(int row, bool selected);

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

private:
    QuestionListModel* m_model = nullptr;
};
