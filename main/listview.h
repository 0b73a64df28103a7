#pragma once
// The report-style question list: whole rows selected one at a time, grid lines, columns that the
// user may resize and drag to another place but not click, a pointing hand over rows, and a
// mouse-down event that comes after the press has moved the selection.
#include "questionmodel.h"

#include <QTableView>

class TListView : public QTableView {
    Q_OBJECT
public:
    explicit TListView(QWidget* parent = nullptr);

    QuestionListModel* Model() const { return m_model; }

    // The row that is selected, or -1.
    int SelectedRow() const;
    // Selects a row (or none with -1), as a press on it would.
    void SelectRow(int row);

    // Total width of the columns at the visual positions [0, count).
    int VisualColumnsWidth(int count) const;
    // Width of the column at visual position 8 (the last one).
    int LastVisualColumnWidth() const;
    // The top edge of a row in the list view's own coordinates (below the header line).
    int RowTop(int row) const;

signals:
    // After a press of any mouse button has been handled by the view; pos in the list view's
    // coordinates.
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
    // The list view changed size.
    void resized();
    // One row gained or lost the selection; a move from one row to another reports the
    // deselection first.
    void selectItem(int row, bool selected);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;

private:
    QuestionListModel* m_model;
};
