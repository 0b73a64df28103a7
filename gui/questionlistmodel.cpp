// The question list's rows: the refill under the filter and the sort, and the commands that change
// a record and its row together.
#include "questionlistmodel.h"

#include "core/collation.h"
#include "core/filter.h"
#include "core/questionlist.h"
#include "format/cp1250.h"

#include <array>
#include <string_view>

namespace {

// Keeps a flat table of pointers into one level's questions and serves views from it, decoding a
// text when its cell is asked for. A refill gathers the matching pointers, sorts them if asked and
// swaps them in under a single reset. The commands share one sequence: the observer is told while
// the level is still as it was, then record and rows change between the model's begin and end
// calls, and modified() comes last. Those that add or free records need a level shown first, since
// they use m_level unchecked.
const std::array<const char*, QuestionListModel::ColumnCount> kHeaders = {
    "Pitanje",   "Odgovor",   "Netacno 1", "Netacno 2", "Netacno 3",
    "Netacno 4", "Netacno 5", "Netacno 6", "Kategorija"};

} // namespace

QuestionListModel::QuestionListModel(QObject* parent) : QAbstractTableModel(parent) {}

int QuestionListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and a cell of a flat table has no children.
    return parent.isValid() ? 0 : count();
}

int QuestionListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant QuestionListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= count())
        return {};
    // A column's number is also the number of the record's field, so kHeaders must keep the order
    // of the fields.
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

// The old array becomes the spare one rather than being freed. It is emptied only after the reset
// and keeps its capacity, so that showLevel can fill it again without allocating.
void QuestionListModel::setRows(std::vector<Question*> rows) {
    beginResetModel();
    m_spareRows = std::move(m_rows);
    m_rows = std::move(rows);
    endResetModel();
    m_spareRows.clear();
}

void QuestionListModel::showLevel(QuestionList& level, const QString& filter, bool sorted) {
    m_level = &level;
    std::vector<Question*> rows = std::move(m_spareRows);
    rows.clear();
    const int n = level.count();
    rows.reserve(static_cast<size_t>(n));
    if (filter.isEmpty()) {
        for (int i = 0; i < n; ++i)
            rows.push_back(level.at(i));
    } else if (const auto bytes = toCp1250(filter)) {
        // Only a view of the converted filter, which is valid because bytes lives until the end of
        // this branch.
        const std::string_view wanted = *bytes;
        for (int i = 0; i < n; ++i) {
            Question* p = level.at(i);
            if (passesFilter(p->Pitanje, wanted))
                rows.push_back(p);
        }
    } // a filter with a character the code page lacks matches no question

    if (sorted && rows.size() > 1) {
        // The collator puts the captions in order collating each only as far as it must, rather
        // than once at every comparison.
        std::vector<std::string_view> captions;
        captions.reserve(rows.size());
        for (Question* p : rows)
            captions.push_back(p->Pitanje);
        // Gives positions in rows, not the rows themselves: an order of 2, 0, 1 puts rows[2]
        // first, then rows[0] and rows[1].
        const std::vector<int> order = TextCollator().order(captions);
        std::vector<Question*> inOrder;
        inOrder.reserve(rows.size());
        for (int i : order)
            inOrder.push_back(rows[static_cast<size_t>(i)]);
        rows.swap(inOrder);
    }
    setRows(std::move(rows));
}

void QuestionListModel::clear() {
    m_level = nullptr;
    setRows({});
}

void QuestionListModel::aboutToChange(ChangeKind kind, const Question* record,
                                      const Question* texts, const Text* category,
                                      const QuestionList* target) {
    if (!m_observer)
        return;
    ChangeNote note;
    note.kind = kind;
    note.list = m_level;
    note.question = texts;
    note.category = category;
    // The count stands when no record is given; for an added question that is the place it is
    // about to take.
    note.target = target;
    // Rows are filtered and sorted; the record names the question by where it is in its level.
    note.index = m_level->count();
    if (record) {
        // Compared by address, so that two questions with the same texts stay distinct. A question
        // shown in row 0 under a filter may be number 7 in its level, and 7 is what is noted.
        for (int i = 0; i < m_level->count(); ++i)
            if (m_level->at(i) == record) {
                note.index = i;
                break;
            }
    }
    m_observer->aboutToChange(note);
}

Question* QuestionListModel::appendQuestion(const Question& q) {
    aboutToChange(ChangeKind::Add, nullptr, &q);
    Question* added = m_level->addQuestion(q.Pitanje, q.Odgovor, q.Netacno1, q.Netacno2, q.Netacno3,
                                           q.Netacno4, q.Netacno5, q.Netacno6, q.Kategorija);
    // Taken before the row is added, so it is the new row's number: with five rows shown, the new
    // one is row 5.
    const int row = count();
    beginInsertRows({}, row, row);
    m_rows.push_back(added);
    endInsertRows();
    emit modified();
    return added;
}

void QuestionListModel::changeQuestion(int row, const Question& question) {
    Question* p = record(row);
    // Told before the loop below overwrites the record, while p still holds the old texts.
    aboutToChange(ChangeKind::Change, p, &question);
    for (int f = 0; f < Question::FieldCount; ++f)
        p->field(f) = question.field(f);
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1), {Qt::DisplayRole});
    emit modified();
}

void QuestionListModel::setCategory(int row, const Text& category) {
    aboutToChange(ChangeKind::SetCategory, record(row), nullptr, &category);
    record(row)->Kategorija = category;
    // The category is the last column, so only that cell needs repainting.
    const QModelIndex cell = index(row, ColumnCount - 1);
    emit dataChanged(cell, cell, {Qt::DisplayRole});
    emit modified();
}

// Neither tells the observer nor emits modified(); the commands calling it do both, so that a move
// counts as one change.
void QuestionListModel::dropRow(int row) {
    Question* p = record(row);
    // The row goes first, so that it never refers to the freed record.
    beginRemoveRows({}, row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
    m_level->deleteQuestion(p);
}

void QuestionListModel::removeQuestion(int row) {
    aboutToChange(ChangeKind::Delete, record(row));
    dropRow(row);
    emit modified();
}

void QuestionListModel::removeAll() {
    aboutToChange(ChangeKind::DeleteAll, nullptr);
    beginResetModel();
    // The pointers go before the records they refer to, and the reset spans both steps. The level
    // itself stays shown, empty.
    m_rows.clear();
    m_level->clearAll();
    endResetModel();
    emit modified();
}

void QuestionListModel::moveQuestion(int row, QuestionList& target) {
    const Question* p = record(row);
    aboutToChange(ChangeKind::Move, p, nullptr, nullptr, &target);
    // Copied before dropRow, which frees the record p points to.
    target.addQuestion(p->Pitanje, p->Odgovor, p->Netacno1, p->Netacno2, p->Netacno3, p->Netacno4,
                       p->Netacno5, p->Netacno6, p->Kategorija);
    dropRow(row);
    emit modified();
}
