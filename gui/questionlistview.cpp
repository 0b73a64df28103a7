// The question list view: its look, its geometry queries and the signals the window listens to.
#include "questionlistview.h"

#include "questionlistmodel.h"

#include <QApplication>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QStaticText>
#include <QStyleOptionSlider>
#include <QStyledItemDelegate>
#include <cmath>
#include <utility>

namespace {

// Paints a cell as the style's own item painting does for a cell that has only a line of text
// (the selection's panel, the text in the text colour or the highlighted one, shortened with an
// ellipsis where it does not fit, the focus frame), but lays the text out once instead of four
// times: the style measures the cell's parts and lays the text out again to draw and to shorten
// it, which made painting a screenful of rows most of what a keystroke in the filter costs.
class CellPainter : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        opt.index = index;
        opt.features |= QStyleOptionViewItem::HasDisplay;
        opt.text = index.data(Qt::DisplayRole).toString();
        const QWidget* widget = opt.widget;
        const QStyle* style = widget ? widget->style() : QApplication::style();

        painter->save();
        painter->setClipRect(opt.rect, Qt::IntersectClip);
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);

        if (!opt.text.isEmpty()) {
            QPalette::ColorGroup group =
                opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
            if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
                group = QPalette::Inactive;
            painter->setPen(opt.palette.color(group, opt.state & QStyle::State_Selected
                                                         ? QPalette::HighlightedText
                                                         : QPalette::Text));
            painter->setFont(opt.font);
            const int margin =
                style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
            const QRect textRect = opt.rect.adjusted(margin, 0, -margin, 0);
            const Laid& laid = layOut(opt, textRect.width());
            // The line is centred as a laid-out line of the font's ascent and descent is.
            const QFontMetricsF metrics(opt.font);
            const int lineHeight =
                static_cast<int>(std::ceil(metrics.ascent() + metrics.descent()));
            const QRect line = QStyle::alignedRect(
                opt.direction, QStyle::visualAlignment(opt.direction, opt.displayAlignment),
                QSize(textRect.width(), lineHeight), textRect);
            const qreal x = opt.direction == Qt::RightToLeft ? textRect.right() + 1 - laid.advance
                                                             : textRect.x();
            painter->drawStaticText(QPointF(x, line.top()), laid.text);
        }

        if (opt.state & QStyle::State_HasFocus) {
            QStyleOptionFocusRect focus;
            focus.QStyleOption::operator=(opt);
            focus.rect = style->subElementRect(QStyle::SE_ItemViewItemFocusRect, &opt, widget);
            focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
            const QPalette::ColorGroup group =
                opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
            focus.backgroundColor = opt.palette.color(
                group, opt.state & QStyle::State_Selected ? QPalette::Highlight : QPalette::Window);
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
        }
        painter->restore();
    }

private:
    // A cell's text shortened to its width and laid out, kept for the next paint: a keystroke in
    // the filter or a scroll paints mostly texts painted a moment before, and laying them out
    // (shaping) was the largest part of painting a screenful of rows.
    struct Laid {
        QStaticText text;
        qreal advance = 0;
    };
    const Laid& layOut(const QStyleOptionViewItem& opt, int width) const {
        if (opt.font != m_font || opt.textElideMode != m_elideMode) {
            m_laid.clear();
            m_font = opt.font;
            m_elideMode = opt.textElideMode;
        }
        const Key key{opt.text, width};
        if (const auto it = m_laid.constFind(key); it != m_laid.cend())
            return *it;
        // A screenful of rows, and the screenful before it, many times over; then start afresh.
        if (m_laid.size() >= kMostKept)
            m_laid.clear();
        Laid laid;
        const QString shown = opt.fontMetrics.elidedText(opt.text, opt.textElideMode, width);
        laid.text.setText(shown);
        laid.text.setTextFormat(Qt::PlainText);
        laid.text.setPerformanceHint(QStaticText::AggressiveCaching);
        laid.text.prepare(QTransform(), opt.font);
        laid.advance = QFontMetricsF(opt.font).horizontalAdvance(shown);
        return *m_laid.insert(key, laid);
    }

    static constexpr qsizetype kMostKept = 8192;
    using Key = std::pair<QString, int>;
    mutable QHash<Key, Laid> m_laid;
    mutable QFont m_font;
    mutable Qt::TextElideMode m_elideMode = Qt::ElideRight;
};

// The list's vertical scroll bar, repainted only when what it shows changes. A refill sets its
// range at every keystroke in the filter (65,535 rows, then the 3,000 that pass "k"), but on a
// long list the handle keeps its least length at the top, and painting the same scroll bar again
// was a millisecond and more of every keystroke (the style's gradients, filled on helper
// threads), a quarter of what the frame after it costs.
class ListScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
    void sliderChange(SliderChange change) override {
        if (m_painted && look() == m_shown)
            return;
        QScrollBar::sliderChange(change);
    }

    void paintEvent(QPaintEvent* event) override {
        m_shown = look();
        m_painted = true;
        QScrollBar::paintEvent(event);
    }

private:
    // What the style draws a scroll bar from: its size and state, the part under the pointer or
    // pressed, the palette, where the handle is, and whether the value stands at either end.
    struct Look {
        QSize size;
        QRect handle;
        QStyle::State state;
        QStyle::SubControls active;
        qint64 palette = 0;
        bool atStart = false;
        bool atEnd = false;
        bool operator==(const Look&) const = default;
    };

    Look look() const {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return {option.rect.size(),
                style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider,
                                        this),
                option.state,
                option.activeSubControls,
                option.palette.cacheKey(),
                option.sliderValue == option.minimum,
                option.sliderValue == option.maximum};
    }

    Look m_shown;
    bool m_painted = false;
};

} // namespace

QuestionListView::QuestionListView(QWidget* parent)
    : QTableView(parent), m_model(new QuestionListModel(this)) {
    setModel(m_model);
    // The rows of a refill are laid out at once (row positions, scroll range, headers), before
    // the frame that shows them is painted. Left to the next turn of the event loop, the layout
    // came after that frame on a long list, and asked for a second, whole frame of the same rows.
    connect(m_model, &QAbstractItemModel::modelReset, this,
            [this] { executeDelayedItemsLayout(); });
    setItemDelegate(new CellPainter(this));
    // A scroll bar put in place of the view's own loses the view's ties to it: they are made
    // again (scrolling itself the scroll area ties anew).
    setVerticalScrollBar(new ListScrollBar(Qt::Vertical, this));
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
            &QuestionListView::verticalScrollbarAction);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
            &QuestionListView::verticalScrollbarValueChanged);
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

void QuestionListView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    const int sideways = horizontalScrollBar()->value();
    QTableView::scrollTo(index, hint);
    horizontalScrollBar()->setValue(sideways);
}

void QuestionListView::keyboardSearch(const QString& search) {
    const QModelIndex current = currentIndex();
    if (current.isValid() && current.column() != 0)
        selectionModel()->setCurrentIndex(current.siblingAtColumn(0),
                                          QItemSelectionModel::NoUpdate);
    QTableView::keyboardSearch(search);
}

QModelIndex QuestionListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    // Home and End go to the first and the last row, as in Windows' list view (not to the first
    // and last cell of the row).
    const int rows = m_model->rowCount();
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    if (rows > 0 && action == MoveHome)
        return m_model->index(0, column);
    if (rows > 0 && action == MoveEnd)
        return m_model->index(rows - 1, column);
    return QTableView::moveCursor(action, modifiers);
}

void QuestionListView::keyPressEvent(QKeyEvent* event) {
    // With no row selected (after a refill, or when the list gets the focus) the first move
    // selects the first row, or the last one for End, rather than moving on from a cell that is
    // only current.
    const int rows = m_model->rowCount();
    const bool plain = !(event->modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier));
    if (rows > 0 && plain && selectedRow() < 0) {
        switch (event->key()) {
        case Qt::Key_Down:
        case Qt::Key_Up:
        case Qt::Key_PageDown:
        case Qt::Key_PageUp:
        case Qt::Key_Home:
            setSelectedRow(0);
            event->accept();
            return;
        case Qt::Key_End:
            setSelectedRow(rows - 1);
            event->accept();
            return;
        default:
            break;
        }
    }
    QTableView::keyPressEvent(event);
}

void QuestionListView::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    // The grid fills the whole view, as a Windows list's does: the column lines run down to the
    // bottom, and row lines go on below the last row and right of the last column.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QPainter painter(viewport());
    painter.setPen(QColor(
        static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this))));
    // Each line runs along the middle of its pixel, as the table's own are rasterised: at a
    // fractional scale a line on the pixel's edge is rounded to the other side and stood one
    // device pixel off the lines it continues (at 1x both fill the same pixel).
    const auto line = [&painter](int x1, int y1, int x2, int y2) {
        painter.drawLine(QLineF(x1 + 0.5, y1 + 0.5, x2 + 0.5, y2 + 0.5));
    };
    const int rows = m_model->rowCount();
    const int rowHeight = verticalHeader()->defaultSectionSize();
    const int below = rows > 0 ? rowViewportPosition(rows - 1) + this->rowHeight(rows - 1) : 0;
    const int w = viewport()->width();
    const int h = viewport()->height();
    const QHeaderView* header = horizontalHeader();
    int right = 0;
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        const int x = columnViewportPosition(logical) + columnWidth(logical) - 1;
        right = std::max(right, x + 1);
        if (below < h)
            line(x, std::max(below, 0), x, h);
    }
    for (int y = below + rowHeight - 1; y < h; y += rowHeight)
        line(0, y, w, y);
    if (right < w) {
        // Only the lines inside the view: below the last row of a long list lies far under it.
        int y = below - 1;
        if (y >= h)
            y -= ((y - h) / rowHeight + 1) * rowHeight;
        for (; y >= 0; y -= rowHeight)
            line(right, y, w, y);
    }
    painter.end();
    emit painted();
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
