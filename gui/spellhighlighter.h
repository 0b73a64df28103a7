#pragma once
// The entry dialog's spelling: each of its boxes underlines, with the red wavy line, the words the
// dictionary does not know (core/spelling.h says which words are checked and what is offered),
// checked again on every change of the box. A right click or the menu key on such a word adds
// the suggestions, "Dodaj u recnik" and "Zanemari" on top of the box's own menu; a suggestion
// replaces the word as one step of the box's own undo. Nothing is changed without the user's
// choice. A QLineEdit has no syntax highlighter, so the underline is given to the box as the
// formats of an empty input-method event, which its own text layout paints, scrolled as the text
// is; the box's text, limits, validator, keys and undo are left as they were. Where no dictionary
// is installed, the boxes work as before and a line in the dialog's bar says that spelling is not
// checked.
#include "core/spelling.h"

#include <QObject>

#include <functional>
#include <memory>
#include <span>
#include <vector>

class QAction;
class QContextMenuEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QWidget;

class SpellingBoxes : public QObject {
    Q_OBJECT
public:
    // Watches the boxes of `dialog`; the notice of a missing dictionary goes into `bar`.
    SpellingBoxes(QWidget* dialog, std::span<QLineEdit* const> boxes, QWidget* bar);
    ~SpellingBoxes() override;

    // How the checker is made: called once, when the dialog is first shown (opening a dictionary
    // takes a quarter of a second), or at once by checker(). None: spelling is not checked.
    using Opener = std::function<std::shared_ptr<SpellChecker>()>;
    void setOpener(Opener open);
    // The checker, opened now if it is not yet; null before an opener is set.
    SpellChecker* checker();

    // The words a box underlines now (positions in the box's text).
    std::vector<WordSpan> underlined(const QLineEdit* box) const;
    // The entries the menu on the word at `position` in box would gain: suggestions first, then
    // "Dodaj u recnik" and "Zanemari"; empty when no unknown word is there.
    std::vector<QAction*> menuEntries(QLineEdit* box, int position, QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Box;
    void recheck(Box& box);
    void recheckAll();
    bool showMenu(Box& box, QContextMenuEvent* event);
    void placeNotice();

    QWidget* m_dialog;
    QWidget* m_bar;
    QLabel* m_notice = nullptr;
    std::vector<std::unique_ptr<Box>> m_boxes;
    Opener m_open;
    std::shared_ptr<SpellChecker> m_checker;
    bool m_opened = false;
};

// The words suggested in a box's menu.
inline constexpr int MaxMenuSuggestions = 6;
