// The question list's rows: the refill under the filter and the sort, and the rows following the
// database's changes.
#include "questionlistmodel.h"

#include "core/collation.h"
#include "core/filter.h"
#include "core/questionlist.h"
#include "format/cp1250.h"

#include <array>
#include <string_view>

namespace {

// Indexed by column number, the same number data() passes to field(), so a caption can only move
// together with the field it names.
const std::array<const char*, QuestionListModel::ColumnCount> kHeaders = {
    "Pitanje",   "Odgovor",   "Netacno 1", "Netacno 2", "Netacno 3",
    "Netacno 4", "Netacno 5", "Netacno 6", "Kategorija"};

} // namespace

QuestionListModel::QuestionListModel(QObject* parent) : QAbstractTableModel(parent) {}

// Unregisters from the database, which must therefore still exist here unless follow(nullptr) came
// earlier.
QuestionListModel::~QuestionListModel() {
    follow(nullptr);
}

void QuestionListModel::follow(Database* database) {
    if (database == m_database)
        return;
    // Rows go while the old database is still attached, so no row outlives the tie to the records
    // it points into.
    clear();
    if (m_database)
        m_database->removeListener(this);
    m_database = database;
    if (m_database)
        m_database->addListener(this);
}

QuestionList* QuestionListModel::level() const {
    return m_database && m_shown ? &m_database->list(m_shown) : nullptr;
}

int QuestionListModel::rowCount(const QModelIndex& parent) const {
    // A table has no child rows, so a valid parent, which is a cell, gets 0.
    return parent.isValid() ? 0 : count();
}

int QuestionListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant QuestionListModel::data(const QModelIndex& index, int role) const {
    // record() does no bounds check of its own, so the row is tested here first.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= count())
        return {};
    return fromCp1250(record(index.row())->field(index.column()));
}

QVariant QuestionListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < ColumnCount)
        return QString::fromLatin1(kHeaders[static_cast<size_t>(section)]);
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags QuestionListModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void QuestionListModel::setRows(std::vector<Question*> rows) {
    beginResetModel();
    // The outgoing array becomes the spare that the next rowsOf() fills. It is emptied once the
    // reset ends, which keeps its capacity but no pointers to records.
    m_spareRows = std::move(m_rows);
    m_rows = std::move(rows);
    endResetModel();
    m_spareRows.clear();
}

void QuestionListModel::showLevel(int shown, const QString& filter, bool sorted) {
    if (!m_database || shown < 1 || shown > LevelCount) {
        clear();
        return;
    }
    // Level, filter and sort are stored because rowsOf() reads the last two now and levelReset()
    // needs all three later.
    m_shown = shown;
    m_filter = filter;
    m_sorted = sorted;
    setRows(rowsOf(m_database->list(shown)));
}

std::vector<Question*> QuestionListModel::rowsOf(const QuestionList& level) {
    const QString& filter = m_filter;
    std::vector<Question*> rows = std::move(m_spareRows);
    rows.clear();
    const int n = level.count();
    rows.reserve(static_cast<size_t>(n));
    if (filter.isEmpty()) {
        for (int i = 0; i < n; ++i)
            rows.push_back(level.at(i));
    } else if (const auto bytes = toCp1250(filter)) {
        const std::string_view wanted = *bytes;
        for (int i = 0; i < n; ++i) {
            Question* p = level.at(i);
            if (passesFilter(p->Pitanje, wanted))
                rows.push_back(p);
        }
    } // a filter with a character the code page lacks matches no question

    if (m_sorted && rows.size() > 1) {
        // The collator puts the captions in order collating each only as far as it must, rather
        // than once at every comparison.
        std::vector<std::string_view> captions;
        captions.reserve(rows.size());
        for (Question* p : rows)
            captions.push_back(p->Pitanje);
        // Yields positions in the filtered rows, not in the level: captions c, a, b give 1, 2, 0,
        // and the loop below then picks rows 1, 2 and 0. The captions only view the records'
        // texts, so no record may change meanwhile.
        const std::vector<int> order = TextCollator().order(captions);
        std::vector<Question*> inOrder;
        inOrder.reserve(rows.size());
        for (int i : order)
            inOrder.push_back(rows[static_cast<size_t>(i)]);
        rows.swap(inOrder);
    }
    return rows;
}

void QuestionListModel::clear() {
    m_shown = 0;
    setRows({});
}

// Compares addresses, not texts, so two questions with equal wording keep separate rows.
int QuestionListModel::rowOfRecord(const Question* record) const {
    for (size_t r = 0; r < m_rows.size(); ++r)
        if (m_rows[r] == record)
            return static_cast<int>(r);
    return -1;
}

// The row must exist, since record() is read unchecked before the level is looked at.
int QuestionListModel::indexOf(int row) const {
    const QuestionList* shown = level();
    const Question* p = record(row);
    for (int i = 0; shown && i < shown->count(); ++i)
        if (shown->at(i) == p)
            return i;
    return -1;
}

// If the filter leaves the questions at 0, 3 and 5, unsorted, index 3 gives row 1 and index 4
// gives -1.
int QuestionListModel::rowOf(int index) const {
    const QuestionList* shown = level();
    return shown && index >= 0 && index < shown->count() ? rowOfRecord(shown->at(index)) : -1;
}

void QuestionListModel::questionInserted(int changed, int index) {
    if (changed != m_shown)
        return;
    const int row = count();
    beginInsertRows({}, row, row);
    // Needs the question to be in the level already, at this index.
    m_rows.push_back(level()->at(index));
    endInsertRows();
}

void QuestionListModel::questionChanged(int changed, int index) {
    if (changed != m_shown)
        return;
    // The row stays where it is even if the new text no longer passes the filter or sorts
    // elsewhere; the next refill settles that.
    if (const int row = rowOf(index); row >= 0)
        emit dataChanged(this->index(row, 0), this->index(row, ColumnCount - 1), {Qt::DisplayRole});
}

// Must be called while the question still stands at this index, because rowOf() finds the row
// through the level.
void QuestionListModel::questionAboutToBeRemoved(int changed, int index) {
    if (changed != m_shown)
        return;
    // The row goes before its record is freed, so that it never refers to a freed record.
    if (const int row = rowOf(index); row >= 0) {
        // Announced before the erase, so the view can drop its current row while the row still
        // exists.
        beginRemoveRows({}, row, row);
        m_rows.erase(m_rows.begin() + row);
        endRemoveRows();
    }
}

void QuestionListModel::levelAboutToBeReset(int changed) {
    if (changed != m_shown)
        return;
    // The reset stays open until levelReset() ends it, so the two calls must come in pairs with
    // the same level shown. In between the model has no rows.
    beginResetModel();
    m_rows.clear();
}

void QuestionListModel::levelReset(int changed) {
    if (changed != m_shown)
        return;
    // Whatever the level holds now, under the filter and the sort it was shown with.
    m_rows = rowsOf(*level());
    // Closes the reset opened in levelAboutToBeReset(), which is why the rows are assigned
    // directly: setRows() would begin a second one.
    endResetModel();
}
