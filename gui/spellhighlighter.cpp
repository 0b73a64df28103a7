// The entry dialog's boxes underlining the words the dictionary does not know, and the menu on
// such a word: see spellhighlighter.h.
#include "spellhighlighter.h"

#include "format/cp1250.h"
#include "messages.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTextCharFormat>

namespace {

QTextCharFormat underlineFormat() {
    QTextCharFormat f;
    f.setUnderlineStyle(QTextCharFormat::WaveUnderline);
    f.setUnderlineColor(Qt::red);
    return f;
}

// The notice stands right of the bar's buttons, which take its first 257 pixels.
constexpr int kNoticeLeft = 265;

} // namespace

struct SpellingBoxes::Box {
    QLineEdit* edit;
    std::vector<WordSpan> unknown;
};

SpellingBoxes::SpellingBoxes(QWidget* dialog, std::span<QLineEdit* const> boxes, QWidget* bar)
    : QObject(dialog), m_dialog(dialog), m_bar(bar) {
    for (QLineEdit* edit : boxes) {
        m_boxes.push_back(std::make_unique<Box>(Box{edit, {}}));
        Box* box = m_boxes.back().get();
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::textChanged, this, [this, box] { recheck(*box); });
    }
    dialog->installEventFilter(this);
    if (bar)
        bar->installEventFilter(this);
}

SpellingBoxes::~SpellingBoxes() = default;

void SpellingBoxes::setOpener(Opener open) {
    m_open = std::move(open);
    m_opened = false;
    m_checker.reset();
}

SpellChecker* SpellingBoxes::checker() {
    if (!m_opened && m_open) {
        m_opened = true;
        m_checker = m_open();
        if (m_bar && !m_notice && (!m_checker || !m_checker->hasDictionary())) {
            m_notice = new QLabel(QString::fromLatin1(messages::SpellingNotChecked), m_bar);
            m_notice->setObjectName(QStringLiteral("lblPravopis"));
            m_notice->setTextFormat(Qt::PlainText);
            placeNotice();
            m_notice->show();
        }
        recheckAll();
    }
    return m_checker.get();
}

void SpellingBoxes::placeNotice() {
    if (m_notice)
        m_notice->setGeometry(kNoticeLeft, 0, std::max(0, m_bar->width() - kNoticeLeft - 8),
                              m_bar->height());
}

std::vector<WordSpan> SpellingBoxes::underlined(const QLineEdit* edit) const {
    for (const auto& box : m_boxes)
        if (box->edit == edit)
            return box->unknown;
    return {};
}

void SpellingBoxes::recheck(Box& box) {
    std::vector<WordSpan> unknown;
    if (m_checker) {
        // The boxes hold only what Windows-1250 holds (their validator); a text put in that does
        // not is not checked rather than checked altered.
        if (const auto bytes = toCp1250(box.edit->text()))
            unknown = m_checker->unknownWords(*bytes);
    }
    if (unknown == box.unknown)
        return;
    box.unknown = std::move(unknown);
    // Formats of an input-method event are placed from the cursor; an event without text changes
    // nothing but them.
    const int cursor = box.edit->cursorPosition();
    QList<QInputMethodEvent::Attribute> formats;
    const QTextCharFormat format = underlineFormat();
    for (const WordSpan& w : box.unknown)
        formats.append({QInputMethodEvent::TextFormat, w.start - cursor, w.length, format});
    QInputMethodEvent event(QString(), formats);
    QCoreApplication::sendEvent(box.edit, &event);
}

void SpellingBoxes::recheckAll() {
    for (const auto& box : m_boxes) {
        box->unknown.clear();
        // An empty list would look unchanged: the formats are sent anew.
        box->unknown.push_back({-1, 0});
        recheck(*box);
    }
}

std::vector<QAction*> SpellingBoxes::menuEntries(QLineEdit* edit, int position, QObject* parent) {
    std::vector<QAction*> out;
    SpellChecker* spelling = checker();
    if (!spelling)
        return out;
    const std::vector<WordSpan> unknown = underlined(edit);
    const auto at = std::find_if(unknown.begin(), unknown.end(), [position](const WordSpan& w) {
        return position >= w.start && position <= w.start + w.length;
    });
    if (at == unknown.end())
        return out;
    const WordSpan span = *at;
    const QString word = edit->text().mid(span.start, span.length);
    QPointer<QLineEdit> box(edit);
    for (const QString& s : spelling->suggestions(word, MaxMenuSuggestions)) {
        auto* a = new QAction(s, parent);
        a->setObjectName(QStringLiteral("actPredlog"));
        connect(a, &QAction::triggered, this, [box, span, word, s] {
            // Still the word the menu was opened on: replaced as one edit of the box, which its
            // own undo takes back whole.
            if (!box || box->text().mid(span.start, span.length) != word)
                return;
            box->setSelection(span.start, span.length);
            box->insert(s);
        });
        out.push_back(a);
    }
    auto* add = new QAction(QString::fromLatin1(messages::AddToDictionary), parent);
    add->setObjectName(QStringLiteral("actDodajURecnik"));
    connect(add, &QAction::triggered, this, [this, word] {
        if (!m_checker)
            return;
        const bool written = m_checker->addWord(word);
        recheckAll();
        if (!written)
            messages::warn(messages::wordListNotWritten(m_checker->userWords().path()));
    });
    out.push_back(add);
    auto* ignore = new QAction(QString::fromLatin1(messages::IgnoreWord), parent);
    ignore->setObjectName(QStringLiteral("actZanemari"));
    connect(ignore, &QAction::triggered, this, [this, word] {
        if (!m_checker)
            return;
        m_checker->ignoreWord(word);
        recheckAll();
    });
    out.push_back(ignore);
    return out;
}

bool SpellingBoxes::showMenu(Box& box, QContextMenuEvent* event) {
    // The menu key asks about the word at the cursor, the mouse about the word under it.
    const int position = event->reason() == QContextMenuEvent::Keyboard
                             ? box.edit->cursorPosition()
                             : box.edit->cursorPositionAt(event->pos());
    std::unique_ptr<QMenu> menu(box.edit->createStandardContextMenu());
    menu->setObjectName(QStringLiteral("mnuPravopis"));
    const std::vector<QAction*> entries = menuEntries(box.edit, position, menu.get());
    if (entries.empty())
        return false; // the box shows its own menu
    QAction* first = menu->actions().isEmpty() ? nullptr : menu->actions().front();
    for (QAction* a : entries)
        menu->insertAction(first, a);
    menu->insertSeparator(first);
    menu->exec(event->globalPos());
    return true;
}

bool SpellingBoxes::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_dialog && event->type() == QEvent::Show) {
        checker();
    } else if (watched == m_bar && event->type() == QEvent::Resize) {
        placeNotice();
    } else if (event->type() == QEvent::ContextMenu) {
        for (const auto& box : m_boxes)
            if (box->edit == watched && m_checker)
                return showMenu(*box, static_cast<QContextMenuEvent*>(event));
    }
    return QObject::eventFilter(watched, event);
}
