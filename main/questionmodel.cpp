/*
 * Serves the question list to a Qt view from a vector of record pointers, one row per record and
 * one column per field. Cells are read through the pointers on demand, so a changed record needs
 * only RowChanged, not a new row. Refills go through a model reset, while AppendRow and RemoveRow
 * announce the one row before touching the vector, which keeps the view's indexes in step.
 */
#include "questionmodel.h"

#include "format/cp1250.h"

#include <array>

namespace {
// Indexed by the same column number as field(), so both must keep one order.
const std::array<const char*, QuestionListModel::ColumnCount> kCaptions = {
    "Pitanje",   "Odgovor",   "Netacno 1", "Netacno 2", "Netacno 3",
    "Netacno 4", "Netacno 5", "Netacno 6", "Kategorija"};
}

QuestionListModel::QuestionListModel(QObject* parent) : QAbstractTableModel(parent) {}

int QuestionListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

int QuestionListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant QuestionListModel::data(const QModelIndex& index, int role) const {
    // Record does not check its row, so an index past the end must stop here.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= count())
        return {};
    return fromCp1250(Record(index.row())->field(index.column()));
}

QVariant QuestionListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < ColumnCount)
        return QString::fromLatin1(kCaptions[static_cast<size_t>(section)]);
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags QuestionListModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void QuestionListModel::SetRows(std::vector<Question*> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void QuestionListModel::Clear() {
    SetRows({});
}

int QuestionListModel::AppendRow(Question* record) {
    // The count before the insertion is the new row's index: with 3 rows, the record becomes row
    // 3.
    const int row = count();
    beginInsertRows({}, row, row);
    m_rows.push_back(record);
    endInsertRows();
    return row;
}

// The row must exist; its record is not freed.
void QuestionListModel::RemoveRow(int row) {
    beginRemoveRows({}, row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
}

void QuestionListModel::RowChanged(int row) {
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1), {Qt::DisplayRole});
}
