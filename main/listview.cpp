/*
 * Wraps a table view around a question model that it creates and owns, and turns Qt's mouse,
 * resize and selection events into signals. The press, resize and selection overrides let the base
 * class act first, so a slot that asks for the selected row or a column's width gets the new
 * state. Columns can be dragged, so width queries go by visual position and translate it to the
 * model's column.
 */
#include "listview.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QSet>

TListView::TListView(QWidget* parent) : QTableView(parent), m_model(new QuestionListModel(this)) {
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Without tracking, move events arrive only while a button is held, and the cursor would not
    // change on hover.
    setMouseTracking(true);
    setTabKeyNavigation(false);
    setCornerButtonEnabled(false);

    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(17);

    QHeaderView* h = horizontalHeader();
    h->setSectionsMovable(true);
    h->setSectionsClickable(false);
    h->setHighlightSections(false);
    h->setStretchLastSection(false);
    h->setSectionResizeMode(QHeaderView::Interactive);
    h->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Indexed by model column; together they start at 750 pixels.
    static constexpr int kWidths[QuestionListModel::ColumnCount] = {170, 80, 70, 70, 70,
                                                                    70,  70, 70, 80};
    for (int c = 0; c < QuestionListModel::ColumnCount; ++c)
        h->resizeSection(c, kWidths[c]);
}

int TListView::SelectedRow() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TListView::SelectRow(int row) {
    if (row < 0) {
        clearSelection();
        return;
    }
    // Moves the current index along with the selection, so arrow keys continue from this row. The
    // -1 branch clears only the selection.
    selectionModel()->setCurrentIndex(m_model->index(row, 0), QItemSelectionModel::ClearAndSelect |
                                                                  QItemSelectionModel::Rows);
}

int TListView::VisualColumnsWidth(int count) const {
    const QHeaderView* h = horizontalHeader();
    int w = 0;
    // In the starting order a count of 2 gives 170 + 80 = 250. A count beyond the last column
    // stops there.
    for (int v = 0; v < count && v < h->count(); ++v)
        w += h->sectionSize(h->logicalIndex(v));
    return w;
}

int TListView::LastVisualColumnWidth() const {
    const QHeaderView* h = horizontalHeader();
    return h->sectionSize(h->logicalIndex(h->count() - 1));
}

int TListView::RowTop(int row) const {
    // The row position is relative to the viewport and follows scrolling; the viewport's y adds
    // the header's height.
    return viewport()->y() + rowViewportPosition(row);
}

void TListView::mousePressEvent(QMouseEvent* event) {
    QTableView::mousePressEvent(event);
    // The event's own position is relative to the viewport, so it goes through global coordinates
    // to match RowTop.
    emit mouseDown(event->button(), event->modifiers(),
                   mapFromGlobal(event->globalPosition().toPoint()));
}

void TListView::mouseMoveEvent(QMouseEvent* event) {
    // Hot tracking: a pointing hand over rows, the usual arrow elsewhere.
    const bool overRow = indexAt(event->position().toPoint()).isValid();
    viewport()->setCursor(overRow ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QTableView::mouseMoveEvent(event);
}

void TListView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    emit resized();
}

void TListView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    QTableView::selectionChanged(selected, deselected);
    // Selections list cells, so one row arrives as nine indexes; the set reduces them to one
    // signal.
    QSet<int> seen;
    for (const QModelIndex& i : deselected.indexes())
        if (!seen.contains(i.row())) {
            seen.insert(i.row());
            emit selectItem(i.row(), false);
        }
    seen.clear();
    for (const QModelIndex& i : selected.indexes())
        if (!seen.contains(i.row())) {
            seen.insert(i.row());
            emit selectItem(i.row(), true);
        }
}
