#pragma once
// The rows of the question list. A row refers to one record of the level shown, which it does not
// own. Every command that changes a record changes its row in the same step (and whoever deletes
// a record deletes its row), so a row shows its record's texts as they stand; they are decoded
// from Windows-1250 only when a cell is painted, which keeps a refill of a full level cheap.
#include "core/question.h"

#include <QAbstractTableModel>
#include <vector>

class QuestionListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int ColumnCount = 9;

    explicit QuestionListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Replaces all rows at once (one reset, so the view repaints once).
    void SetRows(std::vector<Question*> rows);
    void Clear();
    int AppendRow(Question* record);
    void RemoveRow(int row);
    // The record's texts have changed: repaint its row.
    void RowChanged(int row);

    Question* Record(int row) const { return m_rows[static_cast<size_t>(row)]; }
    int count() const { return static_cast<int>(m_rows.size()); }

private:
    std::vector<Question*> m_rows;
};
