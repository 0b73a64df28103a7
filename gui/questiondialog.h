#pragma once
// The modal dialog in which one question is typed or changed. It speaks in values: the caller
// hands it a question and the name of the level, shows it with exec(), and after an accepted
// showing reads the question back. Only "Prihvati" accepts, and only once the texts pass the
// checks (core/validation.h) and the user has confirmed whatever the caller's warning check
// raises about them; the close box and "Odustani" reject.
#include "core/checks.h"
#include "core/question.h"

#include <QDialog>
#include <QMargins>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class SpellChecker;
class SpellingBoxes;
class QLineEdit;
class QToolButton;
class WindowFrame;
class QWidget;

class QuestionDialog : public QDialog {
    Q_OBJECT
public:
    explicit QuestionDialog(QWidget* parent = nullptr);

    // Puts the question's first eight texts into the boxes (an empty question empties them). Its
    // category is not shown: it comes back from question() as it was given.
    void setQuestion(const Question& question);
    // The level's name, shown in bold at the top.
    void setLevelName(const QString& name);

    // What a question that has passed the checks is warned of before it is accepted (the same
    // question already in the database, the answer among the wrong ones, a wrong answer twice):
    // the caller knows the database and which record, if any, the question replaces; the dialog
    // knows only the question. Each finding is asked as a Yes/No question, No by default; a No
    // keeps the dialog open with the focus in the box the finding is about. None: nothing to warn
    // of.
    using WarningCheck = std::function<std::vector<Finding>(const Question& question)>;
    void setWarningCheck(WarningCheck check);

    // How the boxes' spelling checker is opened, when the dialog is first shown
    // (spellhighlighter.h).
    void setSpelling(std::function<std::shared_ptr<SpellChecker>()> open);
    SpellingBoxes* spelling() const { return m_spelling; }

    // The question as the boxes hold it now, in Windows-1250. None when a box holds a text the
    // store cannot take (a character outside the code page or more than 255 of them): the boxes
    // refuse both, so this happens only when something slipped past them, and then nothing should
    // be stored rather than something altered.
    std::optional<Question> question() const;

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void layOut();
    void centreOnScreen();
    // The frame the window manager really draws, once it is known, gives the minimum outer size
    // and, while the first showing has not been moved, the centring.
    void frameFound(const QMargins& before);
    void acceptIfComplete();
    // True when nothing is to be warned of or the user said Yes to every warning.
    bool warningsConfirmed();

    std::array<QLineEdit*, 8> m_boxes{};
    QLabel* m_levelName = nullptr;
    QWidget* m_buttonBar = nullptr;
    QWidget* m_bevel = nullptr;
    Question m_question; // the question given, for its category
    WarningCheck m_warningCheck;
    bool m_shownBefore = false; // only the first showing is centred
    bool m_centring = false;    // the first showing, until its frame is known
    WindowFrame* m_frame = nullptr;
    SpellingBoxes* m_spelling = nullptr;
};
