#include "questionmodel.h"

#include "platform/cp1250.h"

#include <array>

namespace {
const std::array<const char*, QuestionListModel::ColumnCount> kCaptions = {
    "Pitanje",   "Odgovor",   "Netacno 1", "Netacno 2", "Netacno 3",
    "Netacno 4", "Netacno 5", "Netacno 6", "Kategorija"};
}

QuestionListModel::QuestionListModel(QObject* parent) : QAbstractTableModel(parent) {}

int QuestionListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Count();
}

int QuestionListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant QuestionListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= Count())
        return {};
    return platform::FromCp1250(Record(index.row())->Field(index.column()));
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

void QuestionListModel::SetRows(std::vector<PPitanje> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

void QuestionListModel::Clear() {
    SetRows({});
}

int QuestionListModel::AppendRow(PPitanje record) {
    const int row = Count();
    beginInsertRows({}, row, row);
    rows_.push_back(record);
    endInsertRows();
    return row;
}

void QuestionListModel::RemoveRow(int row) {
    beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
}

void QuestionListModel::RowChanged(int row) {
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1), {Qt::DisplayRole});
}
