// The question list view: its look, its geometry queries and the signals the window listens to.
#include "questionlistview.h"

#include "questionlistmodel.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QSet>

QuestionListView::QuestionListView(QWidget* parent)
    : QTableView(parent), m_model(new QuestionListModel(this)) {
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(true);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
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
    static constexpr int kWidths[QuestionListModel::ColumnCount] = {170, 80, 70, 70, 70,
                                                                    70,  70, 70, 80};
    for (int c = 0; c < QuestionListModel::ColumnCount; ++c)
        h->resizeSection(c, kWidths[c]);
}

int QuestionListView::selectedRow() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void QuestionListView::setSelectedRow(int row) {
    if (row < 0) {
        clearSelection();
        return;
    }
    selectionModel()->setCurrentIndex(m_model->index(row, 0), QItemSelectionModel::ClearAndSelect |
                                                                  QItemSelectionModel::Rows);
}

int QuestionListView::visualColumnsWidth(int count) const {
    const QHeaderView* h = horizontalHeader();
    int w = 0;
    for (int v = 0; v < count && v < h->count(); ++v)
        w += h->sectionSize(h->logicalIndex(v));
    return w;
}

int QuestionListView::lastVisualColumnWidth() const {
    const QHeaderView* h = horizontalHeader();
    return h->sectionSize(h->logicalIndex(h->count() - 1));
}

int QuestionListView::rowTop(int row) const {
    return viewport()->y() + rowViewportPosition(row);
}

void QuestionListView::mousePressEvent(QMouseEvent* event) {
    QTableView::mousePressEvent(event);
    emit mousePressed(event->button(), event->modifiers(),
                      mapFromGlobal(event->globalPosition().toPoint()));
}

void QuestionListView::mouseMoveEvent(QMouseEvent* event) {
    // Hot tracking: a pointing hand over rows, the usual arrow elsewhere.
    const bool overRow = indexAt(event->position().toPoint()).isValid();
    viewport()->setCursor(overRow ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QTableView::mouseMoveEvent(event);
}

void QuestionListView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    emit resized();
}

void QuestionListView::selectionChanged(const QItemSelection& selected,
                                        const QItemSelection& deselected) {
    QTableView::selectionChanged(selected, deselected);
    QSet<int> seen;
    for (const QModelIndex& i : deselected.indexes())
        if (!seen.contains(i.row())) {
            seen.insert(i.row());
            emit rowSelectionChanged(i.row(), false);
        }
    seen.clear();
    for (const QModelIndex& i : selected.indexes())
        if (!seen.contains(i.row())) {
            seen.insert(i.row());
            emit rowSelectionChanged(i.row(), true);
        }
}

void QuestionListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    // A removed row leaves no row selected. The view would otherwise hand its current row, and
    // with it the selection, on to a neighbour, so that the next Delete or move would act on a
    // question the user never chose.
    selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    QTableView::rowsAboutToBeRemoved(parent, start, end);
}
