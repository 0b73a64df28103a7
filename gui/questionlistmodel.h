#pragma once
// The rows of the question list: the questions of the level shown that pass the filter, in store
// order or sorted. A row refers to one record of that level, which it does not own.
//
// The model changes no question: it follows the database it is given, as a listener of every
// command the database applies, and turns each change of the level shown into rows (a row added,
// changed or removed, or all of them gone), before a record is freed, so that no row ever shows a
// freed record or a stale text. Texts are decoded from Windows-1250 only when a cell is painted,
// which keeps a refill of a full level cheap.
#include "core/database.h"
#include "core/question.h"

#include <QAbstractTableModel>
#include <vector>

class QuestionList;

class QuestionListModel : public QAbstractTableModel, public StoreListener {
    Q_OBJECT
public:
    static constexpr int ColumnCount = 9;

    explicit QuestionListModel(QObject* parent = nullptr);
    ~QuestionListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The database whose levels the rows show and whose commands they follow; none shows no rows.
    void follow(Database* database);

    // Shows a level (1..4): its questions that begin with the filter text (a-z and A-Z folded
    // together; a filter with a character Windows-1250 lacks matches none), sorted by question
    // under the user's locale when asked. One reset, so the view repaints once.
    void showLevel(int level, const QString& filter, bool sorted);
    // Shows no level at all (the database was closed: no row may refer to a freed record).
    void clear();
    // The level shown, 1..4, or 0 for none.
    int levelShown() const { return m_shown; }
    // The questions of the level shown, or none.
    QuestionList* level() const;

    Question* record(int row) const { return m_rows[static_cast<size_t>(row)]; }
    int count() const { return static_cast<int>(m_rows.size()); }
    // Where the question of a row stands in its level (rows are filtered and sorted).
    int indexOf(int row) const;
    // The row of the question at index of the level shown, or -1 when it has none.
    int rowOf(int index) const;

    // A new question of the level shown gets its row last, whatever the filter and the sort,
    // until the next refill.
    void questionInserted(int level, int index) override;
    void questionChanged(int level, int index) override;
    void questionAboutToBeRemoved(int level, int index) override;
    void levelAboutToBeReset(int level) override;
    void levelReset(int level) override;

private:
    void setRows(std::vector<Question*> rows);
    // The rows of a level under the filter and the sort shown.
    std::vector<Question*> rowsOf(const QuestionList& level);
    int rowOfRecord(const Question* record) const;

    Database* m_database = nullptr;
    int m_shown = 0;
    QString m_filter;
    bool m_sorted = false;
    std::vector<Question*> m_rows;
    // The storage of the rows before the last refill, which the next refill fills again: a new
    // array for 65,535 rows at every keystroke would be fresh memory each time.
    std::vector<Question*> m_spareRows;
};
