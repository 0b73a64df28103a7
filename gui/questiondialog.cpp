// The question dialog: its layout at the design size and on resizing, its keys, and the texts
// going in and out as a question.
#include "questiondialog.h"

#include "accessnames.h"
#include "catalogue/catalogue.h"
#include "core/validation.h"
#include "format/cp1250.h"
#include "messages.h"
#include "spellhighlighter.h"
#include "style.h"
#include "textguard.h"
#include "windowmanager.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QToolButton>
#include <algorithm>

namespace {

// Client size at which the dialog is laid out, and the height of the bottom bar.
constexpr int kDesignWidth = 587;
constexpr int kDesignHeight = 473;
constexpr int kBarHeight = 36;
// The smallest outer size, frame included.
constexpr int kMinOuterWidth = 300;
constexpr int kMinOuterHeight = 500;
constexpr int kBevelHeight = 2;

// Each box keeps 8 pixels free on either side of it.
constexpr int kBoxLeft = 8;
constexpr int kBoxHeight = 31;

// A raised line along the bottom of its area, separating the boxes from the buttons.
class Bevel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::Light));
        p.drawLine(0, height() - 2, width() - 1, height() - 2);
        p.setPen(palette().color(QPalette::Dark));
        p.drawLine(0, height() - 1, width() - 1, height() - 1);
    }
};

QLabel* makeLabel(QWidget* parent, const char* name, const QString& caption, QRect geometry,
                  bool bold = false) {
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);
    l->setFont(style::tahomaFont(11, bold));
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    l->setGeometry(geometry);
    return l;
}

QLineEdit* makeBox(QWidget* parent, int index, int top) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(style::QuestionBoxNames[size_t(index)]));
    e->setGeometry(kBoxLeft, top, 161, kBoxHeight);
    guardTextBox(e, int(maxEntryLength(index)));
    return e;
}

QToolButton* makeSpeedButton(QWidget* parent, const char* name, const QString& caption,
                             QRect geometry, const QColor& color) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setFont(style::tahomaFont(11, true));
    QPalette pal = b->palette();
    pal.setColor(QPalette::ButtonText, color);
    b->setPalette(pal);
    b->setGeometry(geometry);
    return b;
}

} // namespace

QuestionDialog::QuestionDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmNewEdit"));
    setWindowTitle(QString::fromLatin1(messages::QuestionDialogTitle));
    // A sizeable window with a system menu, maximize and close. No minimize: a modal dialog that
    // is minimized leaves the disabled main window with nothing to restore it from.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setFont(style::tahomaFont(19));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, style::WindowColor);
    pal.setColor(QPalette::Base, style::WindowColor); // the boxes take the form's colour
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(role, style::Navy);
    setPalette(pal);
    setAutoFillBackground(true);

    // Created in tab order: the focus chain follows creation, and only the boxes take the focus.
    // The labels are created among them in the order the form has always had.
    std::array<QLabel*, 8> labels{};
    m_boxes[0] = makeBox(this, 0, 56);
    m_boxes[1] = makeBox(this, 1, 104);
    labels[0] = makeLabel(this, "Label1", QStringLiteral("Pitanje:"), QRect(8, 40, 43, 13));
    labels[1] = makeLabel(this, "Label2", QStringLiteral("Odgovor:"), QRect(8, 88, 51, 17));
    m_boxes[2] = makeBox(this, 2, 152);
    m_boxes[3] = makeBox(this, 3, 200);
    labels[2] = makeLabel(this, "Label3", QStringLiteral("Netačan 1:"), QRect(8, 136, 59, 17));
    labels[3] = makeLabel(this, "Label4", QStringLiteral("Netačan 2:"), QRect(8, 184, 59, 17));
    m_boxes[4] = makeBox(this, 4, 248);
    labels[4] = makeLabel(this, "Label6", QStringLiteral("Netačan 3:"), QRect(8, 232, 59, 17));
    m_boxes[5] = makeBox(this, 5, 296);
    m_boxes[6] = makeBox(this, 6, 344);
    labels[5] = makeLabel(this, "Label7", QStringLiteral("Netačan 4:"), QRect(8, 280, 59, 17));
    labels[6] = makeLabel(this, "Label8", QStringLiteral("Netačan 5"), QRect(8, 328, 59, 17));
    m_boxes[7] = makeBox(this, 7, 392);
    labels[7] = makeLabel(this, "Label9", QStringLiteral("Netačan 6:"), QRect(8, 376, 59, 17));
    // A screen reader names each box by the label above it.
    for (size_t i = 0; i < m_boxes.size(); ++i)
        accessible::labelControl(labels[i], m_boxes[i]);
    makeLabel(this, "Label5", QStringLiteral("Vrsta pitanja:"), QRect(8, 16, 89, 13));
    // The caller names the level before every showing.
    m_levelName =
        makeLabel(this, "lblVrsta", QStringLiteral("Vrsta pitanja:"), QRect(96, 16, 185, 13), true);

    m_buttonBar = new QWidget(this);
    m_buttonBar->setObjectName(QStringLiteral("Panel1"));
    auto* buttons = new QWidget(m_buttonBar);
    buttons->setObjectName(QStringLiteral("Panel2"));
    buttons->setGeometry(0, 0, 257, kBarHeight);
    QToolButton* cancel = makeSpeedButton(buttons, "spbCancel", QStringLiteral("Odustani"),
                                          QRect(152, 4, 90, 25), style::Red);
    QToolButton* ok = makeSpeedButton(buttons, "spbOk", QStringLiteral("Prihvati"),
                                      QRect(8, 4, 90, 25), style::Navy);
    m_bevel = new Bevel(this);
    m_bevel->setObjectName(QStringLiteral("Bevel1"));
    // The buttons take no focus; Ctrl+Enter does what "Prihvati" does, from any box.
    ok->setToolTip(QString::fromLatin1(messages::AcceptKeyTip));
    connect(ok, &QToolButton::clicked, this, &QuestionDialog::acceptIfComplete);
    connect(cancel, &QToolButton::clicked, this, &QDialog::reject);
    m_spelling = new SpellingBoxes(this, m_boxes, m_buttonBar);

    m_frame = new WindowFrame(this, [this](const QMargins& before) { frameFound(before); });
    setMinimumSize(m_frame->inner({kMinOuterWidth, kMinOuterHeight}));
    // Minimised all the same by a window manager that offers it, it comes back at once.
    keepModalOnScreen(this);
    resize(kDesignWidth, kDesignHeight);
    // A hidden window gets its resize event only when shown; the boxes must fit before that.
    layOut();
}

void QuestionDialog::setQuestion(const Question& question) {
    m_question = question;
    // A box filled by the program shows the beginning of its text, as a Windows edit box does;
    // Qt would leave the cursor at the end and show the end of a long text.
    for (size_t i = 0; i < m_boxes.size(); ++i) {
        m_boxes[i]->setText(fromCp1250(question.field(int(i))));
        m_boxes[i]->setCursorPosition(0);
    }
}

void QuestionDialog::setLevelName(const QString& name) {
    m_levelName->setText(name);
}

void QuestionDialog::setWarningCheck(WarningCheck check) {
    m_warningCheck = std::move(check);
}

void QuestionDialog::setSpelling(std::function<std::shared_ptr<SpellChecker>()> open) {
    m_spelling->setOpener(std::move(open));
}

std::optional<Question> QuestionDialog::question() const {
    Question out = m_question;
    for (size_t i = 0; i < m_boxes.size(); ++i) {
        auto bytes = toCp1250(m_boxes[i]->text());
        if (!bytes || bytes->size() > MaxTextBytes)
            return std::nullopt;
        out.field(int(i)) = std::move(*bytes);
    }
    return out;
}

void QuestionDialog::setVisible(bool visible) {
    // Centred on the screen once; Qt alone would centre it over the main window. Later showings
    // come up where the user left it, as large as it was: a hidden window keeps its geometry, and
    // Qt places a dialog only while it has never been moved.
    if (visible && !m_shownBefore) {
        centreOnScreen();
        m_shownBefore = true;
        m_centring = true;
    }
    QDialog::setVisible(visible);
    if (visible)
        m_frame->look();
}

void QuestionDialog::frameFound(const QMargins& before) {
    if (m_frame->margins() != before) {
        setMinimumSize(m_frame->inner({kMinOuterWidth, kMinOuterHeight}));
        if (m_centring)
            centreOnScreen();
    }
    m_centring = false; // from now on the dialog stays where the user puts it
}

void QuestionDialog::centreOnScreen() {
    const QWidget* anchor = parentWidget() ? parentWidget()->window() : this;
    const QRect s = anchor->screen()->geometry();
    const int outerWidth = width() + m_frame->width();
    const int outerHeight = height() + m_frame->height();
    // move() places the frame's top left corner.
    move(s.x() + std::max(0, (s.width() - outerWidth) / 2),
         s.y() + std::max(0, (s.height() - outerHeight) / 2));
}

void QuestionDialog::acceptIfComplete() {
    std::array<QString, 8> texts;
    for (size_t i = 0; i < m_boxes.size(); ++i)
        texts[i] = m_boxes[i]->text();
    const EntryCheck check = validateEntry(texts);
    if (check.ok) {
        if (warningsConfirmed())
            accept();
        return;
    }
    messages::warn(QString::fromLatin1(catalogue::entryMessage(check.problem)));
    // Moved after the message box has closed, so that the focus lands in the window again.
    if (check.focus == EntryFocus::Pitanje)
        m_boxes[0]->setFocus();
    else if (check.focus == EntryFocus::Odgovor)
        m_boxes[1]->setFocus();
}

bool QuestionDialog::warningsConfirmed() {
    if (!m_warningCheck)
        return true;
    // A text the store cannot take is not warned of: the caller refuses the question whole.
    const std::optional<Question> typed = question();
    if (!typed)
        return true;
    for (const Finding& finding : m_warningCheck(*typed)) {
        const messages::Answer answer =
            messages::ask(messages::BoxKind::QuestionDefaultNo, messages::entryWarning(finding),
                          QLatin1String(messages::Confirmation));
        if (answer == messages::Answer::Yes)
            continue;
        // Moved after the box has closed, so that the focus lands in the window again.
        if (finding.field >= 0 && finding.field < int(m_boxes.size()))
            m_boxes[size_t(finding.field)]->setFocus();
        return false;
    }
    return true;
}

void QuestionDialog::layOut() {
    const int w = width();
    const int h = height();
    for (QLineEdit* box : m_boxes)
        box->setGeometry(kBoxLeft, box->y(), w - 2 * kBoxLeft, box->height());
    // The bar lies along the bottom edge, the bevel right above it; the buttons stay at the left.
    m_buttonBar->setGeometry(0, h - kBarHeight, w, kBarHeight);
    m_bevel->setGeometry(0, h - kBarHeight - kBevelHeight, w, kBevelHeight);
}

void QuestionDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        // The box selects its text when it is entered; the selection is made from the end back
        // to the start, so that the box still shows the beginning of a long text.
        QLineEdit* first = m_boxes[0];
        first->setFocus();
        const int length = int(first->text().size());
        first->setSelection(length, -length);
    }
}

void QuestionDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    layOut();
}

void QuestionDialog::keyPressEvent(QKeyEvent* event) {
    // Ctrl+Enter is "Prihvati" for a user without a mouse: the buttons take no focus.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter &&
        (event->modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier)) == Qt::ControlModifier) {
        event->accept();
        acceptIfComplete();
        return;
    }
    // QDialog closes on Escape and presses a default button on Enter; the plain keys do nothing
    // here, so that a stray Enter in a box never stores a half-typed question.
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        return;
    default:
        break;
    }
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
