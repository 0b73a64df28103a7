#include "frmnewedit.h"

#include "gui/messagebox.h"
#include "gui/platform.h"
#include "textguard.h"
#include "validation.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QToolButton>
#include <algorithm>
#include <array>

namespace {

const QColor kFormColor(235, 235, 235); // TColor 15461355
const QColor kNavy(0, 0, 128);
const QColor kRed(255, 0, 0);

// Client size at which the dialog is laid out, and the height of the bottom bar.
constexpr int kDesignWidth = 587;
constexpr int kDesignHeight = 473;
constexpr int kBarHeight = 36;
constexpr int kBevelHeight = 2;

// Each box keeps 8 pixels free on either side of it.
constexpr int kBoxLeft = 8;
constexpr int kBoxHeight = 31;

// A raised line along the bottom of its area, separating the boxes from the buttons.
class TBevel : public QWidget {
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

QLabel* makeLabel(QWidget* parent, const QString& caption, QRect geometry, bool bold = false) {
    auto* l = new QLabel(caption, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(tahomaFont(11, bold));
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    l->setGeometry(geometry);
    return l;
}

QLineEdit* makeBox(QWidget* parent, const char* name, int top, int maxLength) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setGeometry(kBoxLeft, top, 161, kBoxHeight);
    GuardTextBox(e, maxLength);
    return e;
}

QToolButton* makeSpeedButton(QWidget* parent, const QString& caption, QRect geometry,
                             const QColor& color) {
    auto* b = new QToolButton(parent);
    b->setText(caption);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setFont(tahomaFont(11, true));
    QPalette pal = b->palette();
    pal.setColor(QPalette::ButtonText, color);
    b->setPalette(pal);
    b->setGeometry(geometry);
    return b;
}

} // namespace

TfrmNewEdit::TfrmNewEdit(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmNewEdit"));
    setWindowTitle(QStringLiteral("Unesi / Izmeni pitanje"));
    // A sizeable window with a system menu, maximize and close. No minimize: a modal dialog that
    // is minimized leaves the disabled main window with nothing to restore it from.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setFont(tahomaFont(19));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kFormColor);
    pal.setColor(QPalette::Base, kFormColor); // the boxes take the form's colour
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(role, kNavy);
    setPalette(pal);
    setAutoFillBackground(true);

    // Created in tab order: the focus chain follows creation, and only the boxes take the focus.
    txtPitanje = makeBox(this, "txtPitanje", 56, 254);
    txtOdgovor = makeBox(this, "txtOdgovor", 104, 60);
    Label1 = makeLabel(this, QStringLiteral("Pitanje:"), QRect(8, 40, 43, 13));
    Label2 = makeLabel(this, QStringLiteral("Odgovor:"), QRect(8, 88, 51, 17));
    txtN1 = makeBox(this, "txtN1", 152, 60);
    txtN2 = makeBox(this, "txtN2", 200, 60);
    Label3 = makeLabel(this, QStringLiteral("Netačan 1:"), QRect(8, 136, 59, 17));
    Label4 = makeLabel(this, QStringLiteral("Netačan 2:"), QRect(8, 184, 59, 17));
    txtN3 = makeBox(this, "txtN3", 248, 60);
    Label6 = makeLabel(this, QStringLiteral("Netačan 3:"), QRect(8, 232, 59, 17));
    txtN4 = makeBox(this, "txtN4", 296, 60);
    txtN5 = makeBox(this, "txtN5", 344, 60);
    Label7 = makeLabel(this, QStringLiteral("Netačan 4:"), QRect(8, 280, 59, 17));
    Label8 = makeLabel(this, QStringLiteral("Netačan 5"), QRect(8, 328, 59, 17));
    txtN6 = makeBox(this, "txtN6", 392, 60);
    Label9 = makeLabel(this, QStringLiteral("Netačan 6:"), QRect(8, 376, 59, 17));
    Label5 = makeLabel(this, QStringLiteral("Vrsta pitanja:"), QRect(8, 16, 89, 13));
    // The caller writes the level's name here before every showing.
    lblVrsta = makeLabel(this, QStringLiteral("Vrsta pitanja:"), QRect(96, 16, 185, 13), true);
    lblVrsta->setObjectName(QStringLiteral("lblVrsta"));

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel2 = new QWidget(Panel1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setGeometry(0, 0, 257, kBarHeight);
    spbCancel = makeSpeedButton(Panel2, QStringLiteral("Odustani"), QRect(152, 4, 90, 25), kRed);
    spbCancel->setObjectName(QStringLiteral("spbCancel"));
    spbOk = makeSpeedButton(Panel2, QStringLiteral("Prihvati"), QRect(8, 4, 90, 25), kNavy);
    spbOk->setObjectName(QStringLiteral("spbOk"));
    Bevel1 = new TBevel(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    connect(spbOk, &QToolButton::clicked, this, &TfrmNewEdit::spbOkClick);
    connect(spbCancel, &QToolButton::clicked, this, &TfrmNewEdit::spbCancelClick);

    setMinimumSize(300 - FrameWidth, 500 - FrameHeight);
    resize(kDesignWidth, kDesignHeight);
    // A hidden window gets its resize event only when shown; the boxes must fit before that.
    FormResize();
}

bool TfrmNewEdit::Execute(bool ClearFirst) {
    Accepted = false;
    if (ClearFirst)
        ClearFields();
    if (!m_shownBefore) {
        // Centred on the screen once; Qt alone would centre it over the main window.
        const QWidget* anchor = parentWidget() ? parentWidget()->window() : this;
        const QRect s = anchor->screen()->geometry();
        const int outerWidth = width() + FrameWidth;
        const int outerHeight = height() + FrameHeight;
        move(s.x() + std::max(0, (s.width() - outerWidth) / 2),
             s.y() + std::max(0, (s.height() - outerHeight) / 2));
        m_shownBefore = true;
    }
    // Later showings come up where the user left it, as large as it was: a hidden window keeps
    // its geometry, and Qt places a dialog only while it has never been moved.
    exec(); // the window's own result is not used: only "Prihvati" accepts
    return Accepted;
}

void TfrmNewEdit::ClearFields() {
    for (QLineEdit* box : {txtPitanje, txtOdgovor, txtN1, txtN2, txtN3, txtN4, txtN5, txtN6})
        box->setText(QString());
}

bool TfrmNewEdit::Validate() {
    const TEntryCheck check =
        ValidateEntry({txtPitanje->text(), txtOdgovor->text(), txtN1->text(), txtN2->text(),
                       txtN3->text(), txtN4->text(), txtN5->text(), txtN6->text()});
    if (check.Ok)
        return true;
    ShowError(QString::fromLatin1(check.Message));
    // Moved after the message box has closed, so that the focus lands in the window again.
    if (check.Focus == TEntryFocus::Pitanje)
        txtPitanje->setFocus();
    else if (check.Focus == TEntryFocus::Odgovor)
        txtOdgovor->setFocus();
    return false;
}

void TfrmNewEdit::ShowError(const QString& Msg) {
    MessageBox(Msg.toStdString(), "Greska", MB_OK | MB_ICONWARNING);
}

void TfrmNewEdit::FormShow() {
    txtPitanje->setFocus();
    txtPitanje->selectAll(); // the box selects its text when it is entered
}

void TfrmNewEdit::FormResize() {
    const int w = width();
    const int h = height();
    for (QLineEdit* box : {txtPitanje, txtOdgovor, txtN1, txtN2, txtN3, txtN4, txtN5, txtN6})
        box->setGeometry(kBoxLeft, box->y(), w - 2 * kBoxLeft, box->height());
    // The bar lies along the bottom edge, the bevel right above it; the buttons stay at the left.
    Panel1->setGeometry(0, h - kBarHeight, w, kBarHeight);
    Bevel1->setGeometry(0, h - kBarHeight - kBevelHeight, w, kBevelHeight);
}

void TfrmNewEdit::spbOkClick() {
    if (!Validate())
        return;
    Accepted = true;
    accept();
}

void TfrmNewEdit::spbCancelClick() {
    Accepted = false;
    reject();
}

void TfrmNewEdit::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (!e->spontaneous())
        FormShow();
}

void TfrmNewEdit::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    FormResize();
}

void TfrmNewEdit::keyPressEvent(QKeyEvent* e) {
    // QDialog closes on Escape and presses a default button on Enter; this dialog is worked with
    // the mouse only, so both keys do nothing here.
    switch (e->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        e->accept();
        return;
    default:
        break;
    }
    if (e->matches(QKeySequence::Cancel)) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}
