// The find dialog: its boxes, the list of matches as a model over the find's result (a text found
// in thousands of questions lists them without making a row object for each), the match drawn in
// the highlight colour, and the keys.
#include "findpanel.h"

#include "messages.h"
#include "style.h"

#include "catalogue/catalogue.h"
#include "core/database.h"
#include "core/search.h"
#include "core/searchindex.h"
#include "format/cp1250.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <utility>

// The matches as rows: the level, the question, the text where the match stands.
class FindModel : public QAbstractTableModel {
public:
    explicit FindModel(Database& db, QObject* parent) : QAbstractTableModel(parent), m_db(db) {}

    void show(SearchResult result) {
        beginResetModel();
        m_result = std::move(result);
        endResetModel();
    }
    const SearchResult& result() const { return m_result; }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(m_result.matches.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : 3;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount())
            return {};
        const SearchMatch& m = m_result.matches[size_t(index.row())];
        // Between a command from the list and the matches found again, a row may name a place
        // the level no longer has.
        const QuestionList& list = m_db.list(m.level);
        if (m.index >= list.count())
            return {};
        const Question* q = list.at(m.index);
        if (role == Qt::DisplayRole) {
            switch (index.column()) {
            case 0:
                return QString::fromLatin1(levelNumeral(m.level));
            case 1:
                return fromCp1250(q->Pitanje.view());
            default:
                return QStringLiteral("%1: %2").arg(
                    QString::fromLatin1(catalogue::fieldName(m.field)),
                    fromCp1250(q->field(m.field).view()));
            }
        }
        // Where the match stands in the third column's text: after the field's name.
        if (role == Qt::UserRole && index.column() == 2)
            return int(std::strlen(catalogue::fieldName(m.field))) + 2 + m.at;
        if (role == Qt::UserRole + 1 && index.column() == 2)
            return m.length;
        return {};
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return messages::findColumn(section);
    }

private:
    Database& m_db;
    SearchResult m_result;
};

namespace {

// Draws the text where the match stands with the match in the highlight colour.
class MatchDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QVariant at = index.data(Qt::UserRole);
        if (!at.isValid()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString text = opt.text;
        opt.text.clear();
        opt.widget->style()->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        const int from = at.toInt();
        const int length = index.data(Qt::UserRole + 1).toInt();
        const QRect r = opt.rect.adjusted(3, 0, -3, 0);
        const QFontMetrics fm(opt.font);
        const QString before = text.left(from);
        const QString match = text.mid(from, length);
        const int x = r.left() + fm.horizontalAdvance(before);
        const int w = fm.horizontalAdvance(match);
        const bool selected = opt.state & QStyle::State_Selected;
        painter->save();
        painter->fillRect(QRect(x, r.top() + 1, w, r.height() - 2),
                          selected ? opt.palette.color(QPalette::HighlightedText)
                                   : opt.palette.color(QPalette::Highlight));
        painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(r, Qt::AlignVCenter | Qt::AlignLeft, before);
        painter->setPen(
            opt.palette.color(selected ? QPalette::Highlight : QPalette::HighlightedText));
        painter->drawText(QRect(x, r.top(), w, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                          match);
        painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(r.adjusted(x - r.left() + w, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                          text.mid(from + length));
        painter->restore();
    }
};

// The first rows listed: more than anyone reads through, few enough to list at every keystroke.
constexpr size_t MatchesListed = 1000;

} // namespace

FindPanel::FindPanel(Database& db, QWidget* parent) : QDialog(parent), m_db(db) {
    setObjectName(QStringLiteral("frmTrazi"));
    setWindowTitle(messages::findTitle());
    auto* layout = new QVBoxLayout(this);
    auto* textRow = new QHBoxLayout;
    auto* label = new QLabel(messages::findLabel(), this);
    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("txtTrazi"));
    m_text->setMaxLength(MaxTextBytes);
    m_text->setAccessibleName(messages::findTextName());
    label->setBuddy(m_text);
    textRow->addWidget(label);
    textRow->addWidget(m_text, 1);
    layout->addLayout(textRow);
    auto* whereRow = new QHBoxLayout;
    m_allLevels = new QCheckBox(messages::findAllLevels(), this);
    m_allLevels->setObjectName(QStringLiteral("chkSviNivoi"));
    m_allLevels->setChecked(true);
    m_allTexts = new QCheckBox(messages::findAllTexts(), this);
    m_allTexts->setObjectName(QStringLiteral("chkSviTekstovi"));
    m_allTexts->setChecked(true);
    whereRow->addWidget(m_allLevels);
    whereRow->addWidget(m_allTexts);
    whereRow->addStretch(1);
    layout->addLayout(whereRow);
    m_model = new FindModel(db, this);
    m_view = new QTreeView(this);
    m_view->setObjectName(QStringLiteral("lstNadjeno"));
    m_view->setAccessibleName(messages::findListName());
    m_view->setRootIsDecorated(false);
    m_view->setUniformRowHeights(true);
    m_view->setAllColumnsShowFocus(true);
    m_view->setModel(m_model);
    m_view->setItemDelegateForColumn(2, new MatchDelegate(m_view));
    m_view->header()->resizeSection(0, 40);
    m_view->header()->resizeSection(1, 300);
    layout->addWidget(m_view, 1);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("lblNadjeno"));
    layout->addWidget(m_count);
    resize(720, 420);

    connect(m_text, &QLineEdit::textChanged, this, &FindPanel::refresh);
    connect(m_allLevels, &QCheckBox::toggled, this, &FindPanel::refresh);
    connect(m_allTexts, &QCheckBox::toggled, this, &FindPanel::refresh);
    connect(m_view, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
        m_view->setCurrentIndex(index);
        choose();
    });
    // Enter, F2 and Delete in the text box and the list alike; Up and Down in the text box move
    // in the list.
    m_text->installEventFilter(this);
    m_view->installEventFilter(this);
    refresh();
}

FindPanel::~FindPanel() = default;

void FindPanel::setLevelShown(int level) {
    m_levelShown = level;
    m_allLevels->setEnabled(level != 0);
    if (level == 0)
        m_allLevels->setChecked(true);
    refresh();
}

SearchScope FindPanel::scope() const {
    SearchScope scope;
    scope.level = m_allLevels->isChecked() ? 0 : m_levelShown;
    scope.questionOnly = !m_allTexts->isChecked();
    return scope;
}

void FindPanel::refresh() {
    const SearchScope scope = this->scope();
    const std::optional<std::string> text = toCp1250(m_text->text());
    // A character the database cannot hold is in no question.
    if (!text)
        m_model->show(SearchResult{});
    else if (m_index)
        m_model->show(m_index->find(*text, scope, MatchesListed));
    else
        m_model->show(findQuestions(m_db, *text, scope, MatchesListed));
    m_count->setText(messages::findCount(m_model->result().count));
    if (m_model->rowCount() > 0)
        m_view->setCurrentIndex(m_model->index(0, 0));
}

int FindPanel::matchCount() const {
    return m_model->result().count;
}

bool FindPanel::current(int& level, int& index) const {
    if (m_model->rowCount() == 0)
        return false;
    const QModelIndex at = m_view->currentIndex();
    const SearchMatch& m = m_model->result().matches[size_t(at.isValid() ? at.row() : 0)];
    level = m.level;
    index = m.index;
    return true;
}

void FindPanel::choose() {
    int level = 0, index = 0;
    if (!current(level, index))
        return;
    accept();
    emit chosen(level, index);
}

void FindPanel::ask(bool change) {
    int level = 0, index = 0;
    if (!current(level, index))
        return;
    const int row = m_view->currentIndex().row();
    if (change)
        emit changeRequested(level, index);
    else
        emit deleteRequested(level, index);
    // The command has been run or called off: the matches as the questions stand now, the same
    // place in the list selected.
    refresh();
    if (m_model->rowCount() > 0)
        m_view->setCurrentIndex(m_model->index(std::min(row, m_model->rowCount() - 1), 0));
    activateWindow();
}

bool FindPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    if (mods != Qt::NoModifier)
        return QDialog::eventFilter(watched, event);
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        choose();
        return true;
    case Qt::Key_F2:
        ask(true);
        return true;
    case Qt::Key_Delete:
        // In the text box Delete takes a letter away, unless the box is empty.
        if (watched == m_text && !m_text->text().isEmpty())
            break;
        ask(false);
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (watched == m_text) {
            QKeyEvent copy(key->type(), key->key(), key->modifiers());
            QCoreApplication::sendEvent(m_view, &copy);
            return true;
        }
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void FindPanel::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The folded texts are made as the dialog opens, so that the first letter typed is answered as
    // soon as the others (the question's text alone is looked through without them).
    if (m_index && !scope().questionOnly)
        m_index->prepare(scope());
    refresh();
    m_text->setFocus();
    m_text->selectAll();
}
