#pragma once
// The rows of the question list: the questions of the level shown that pass the filter, in store
// order or sorted. A row refers to one record of that level, which it does not own.
//
// Every change of a listed question goes through this model, which changes the record and its row
// in the same step and then emits modified(), so that no row ever shows a freed record or a stale
// text and nobody has to remember to mark the database changed. Texts are decoded from
// Windows-1250 only when a cell is painted, which keeps a refill of a full level cheap.
#include "core/journal.h"
#include "core/question.h"

#include <QAbstractTableModel>
#include <vector>

class QuestionList;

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

    // Shows a level: its questions that begin with the filter text (a-z and A-Z folded
    // together; a filter with a character Windows-1250 lacks matches none), sorted by question
    // under the user's locale when asked. One reset, so the view repaints once.
    void showLevel(QuestionList& level, const QString& filter, bool sorted);
    // Shows no level at all (the database was closed: no row may refer to a freed record).
    void clear();
    // The level shown, or none.
    QuestionList* level() const { return m_level; }

    // The commands. Each changes the level and the rows together and emits modified(); rows are
    // numbered as shown.
    // A new question at the end of the level; its row goes last, whatever the filter and the
    // sort, until the next refill.
    Question* appendQuestion(const Question& question);
    // The question of a row rewritten in place; the row stays where it is.
    void changeQuestion(int row, const Question& question);
    void setCategory(int row, const Text& category);
    // The question of a row freed, its row removed.
    void removeQuestion(int row);
    // Every question of the level freed, the ones the filter hides too.
    void removeAll();
    // A copy of the question of a row appended to another level; the question freed here.
    void moveQuestion(int row, QuestionList& target);

    Question* record(int row) const { return m_rows[static_cast<size_t>(row)]; }
    int count() const { return static_cast<int>(m_rows.size()); }

    // Who hears of each command before it changes the level (the record of unsaved changes), or
    // none.
    void setObserver(ChangeObserver* observer) { m_observer = observer; }

signals:
    // The database holds a change that is not in its file.
    void modified();

private:
    void setRows(std::vector<Question*> rows);
    // Tells the observer what a command is about to do; the question by its place in the level.
    void aboutToChange(ChangeKind kind, const Question* record, const Question* texts = nullptr,
                       const Text* category = nullptr, const QuestionList* target = nullptr);
    void dropRow(int row);

    ChangeObserver* m_observer = nullptr;
    QuestionList* m_level = nullptr;
    std::vector<Question*> m_rows;
    // The storage of the rows before the last refill, which the next refill fills again: a new
    // array for 65,535 rows at every keystroke would be fresh memory each time.
    std::vector<Question*> m_spareRows;
};
