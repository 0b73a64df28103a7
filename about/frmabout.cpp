#include "frmabout.h"

#include "app/resources.h"
#include "creditlines.h"
#include "format/cp1250.h"
#include "gui/platform.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRawFont>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QtEndian>
#include <algorithm>

namespace {

constexpr int kBoxWidth = 587;
constexpr int kBoxHeight = 386;
constexpr int kIconSize = 32;       // the standard icon size the application icon is drawn at
const QColor kBackground(0, 8, 64); // TColor 4196352
const QColor kWhite(255, 255, 255);
const QColor kBlue(0, 0, 255);
const QColor kRed(255, 0, 0);
const char kTitle[] = "KVIZOMAT EDITOR  0.4";

// The text cell of a font as the box's layout counts it: the ascent and descent the font gives
// for Windows. Qt honours a font's "use typographic metrics" flag, which for the Tahoma we use
// gives 15 pixels for a 15-pixel font and would crowd accents into the line above; the cell must
// be 18 pixels, the height the box is laid out for. Fonts without the table fall back to Qt's.
struct TTextCell {
    int Ascent;
    int Height;
};

TTextCell TextCell(const QFont& font) {
    const QFontMetrics fm(font);
    TTextCell cell{fm.ascent(), fm.height()};
    const QRawFont raw = QRawFont::fromFont(font);
    const QByteArray os2 = raw.isValid() ? raw.fontTable("OS/2") : QByteArray();
    if (os2.size() >= 78 && raw.unitsPerEm() > 0) {
        const auto* p = reinterpret_cast<const uchar*>(os2.constData());
        const double scale = raw.pixelSize() / raw.unitsPerEm();
        const int ascent = qRound(qFromBigEndian<quint16>(p + 74) * scale);
        const int descent = qRound(qFromBigEndian<quint16>(p + 76) * scale);
        if (ascent > 0 && descent >= 0)
            cell = {ascent, ascent + descent};
    }
    return cell;
}

bool IsSpacer(std::string_view line) {
    return line == " ";
}

} // namespace

// ---- TAboutImage ----

TAboutImage::TAboutImage(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QImage& TAboutImage::Canvas() {
    if (m_surface.size() != size()) {
        m_surface = QImage(size(), QImage::Format_RGB32);
        m_surface.fill(kBackground);
    }
    return m_surface;
}

void TAboutImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, Canvas());
}

void TAboutImage::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    emit DblClick();
}

// ---- TfrmAbout ----

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setWindowTitle(QStringLiteral("O programu"));
    setFixedSize(kBoxWidth, kBoxHeight);
    setFont(tahomaFont(15, true));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kBackground);
    setPalette(pal);

    Image1 = new TAboutImage(this);
    Image1->setGeometry(0, 0, kBoxWidth, kBoxHeight);
    connect(Image1, &TAboutImage::DblClick, this, [this] { Image1DblClick(); });

    // Precise timers: Qt's default coarse ones may fire 5 % early or late, which would make the
    // rest anything from 9.5 to 10.5 seconds and let the ticks drift.
    tmrUp = new QTimer(this);
    tmrUp->setTimerType(Qt::PreciseTimer);
    tmrUp->setInterval(about::kTickMs);
    connect(tmrUp, &QTimer::timeout, this, [this] { tmrUpTimer(); });

    // Started once per rest; its handler stops it again.
    tmrWait = new QTimer(this);
    tmrWait->setTimerType(Qt::PreciseTimer);
    tmrWait->setInterval(about::kRestMs);
    tmrWait->setSingleShot(true);
    connect(tmrWait, &QTimer::timeout, this, [this] { tmrWaitTimer(); });

    FormCreate();
}

TfrmAbout::~TfrmAbout() {
    FormDestroy();
}

int TfrmAbout::ShowModal() {
    return exec();
}

void TfrmAbout::FormCreate() {
    CreditsFont = font();
    Image1->CanvasFont = tahomaFont(24, true, true);
    BuildCredits();
}

void TfrmAbout::FormShow() {
    ClearImage();
    Anim.Start();
    tmrUp->start();
    Image1->update();
}

void TfrmAbout::FormClose() {
    tmrWait->stop();
    tmrUp->stop();
}

void TfrmAbout::FormDestroy() {
    tmrWait->stop();
    tmrUp->stop();
    Credits = QImage();
}

void TfrmAbout::tmrUpTimer() {
    if (Anim.Tick().RestStarts) {
        tmrUp->stop();
        tmrWait->start();
    }
    ClearImage();
    DrawTitle();
    BlitCredits();
    Image1->update();
}

void TfrmAbout::tmrWaitTimer() {
    tmrWait->stop();
    tmrUp->start();
}

void TfrmAbout::Image1DblClick() {
    close();
}

TfrmAbout::TState TfrmAbout::State() const {
    if (tmrWait->isActive())
        return TState::Resting;
    if (tmrUp->isActive())
        return TState::Rising;
    return TState::Hidden;
}

void TfrmAbout::BuildCredits() {
    const QFontMetrics fm(CreditsFont);
    const TTextCell cell = TextCell(CreditsFont);

    int maxW = 0;
    int h = 0;
    for (std::string_view line : CreditLines) {
        if (IsSpacer(line)) {
            h += about::kSpacerHeight;
            continue;
        }
        maxW = std::max(maxW, fm.horizontalAdvance(fromCp1250(line)));
        h += cell.Height;
    }
    maxW += about::kCreditsMargin;

    Credits = QImage(maxW, h, QImage::Format_RGB32);
    Credits.fill(kBackground);

    QPainter p(&Credits);
    p.setFont(CreditsFont);
    int y = 0;
    for (std::string_view line : CreditLines) {
        if (IsSpacer(line)) {
            y += about::kSpacerHeight;
            continue;
        }
        const QString text = fromCp1250(line);
        const int x = (maxW - fm.horizontalAdvance(text)) / 2;
        p.setPen(kBlue);
        p.drawText(x + about::kShadowOffset, y + about::kShadowOffset + cell.Ascent, text);
        p.setPen(kWhite);
        p.drawText(x, y + cell.Ascent, text);
        y += cell.Height;
    }

    // The icon in the four corners; it is opaque, so it covers any text under it.
    const QPixmap icon = resources::AppIconPixmap().scaled(
        kIconSize, kIconSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!icon.isNull()) {
        const int right = Credits.width() - icon.width();
        const int bottom = Credits.height() - icon.height();
        p.drawPixmap(0, 0, icon);
        p.drawPixmap(right, 0, icon);
        p.drawPixmap(0, bottom, icon);
        p.drawPixmap(right, bottom, icon);
    }
    p.end();

    Anim.ImageWidth = Image1->width();
    Anim.ImageHeight = Image1->height();
    Anim.CreditsWidth = Credits.width();
    Anim.CreditsHeight = Credits.height();
}

void TfrmAbout::ClearImage() {
    Image1->Canvas().fill(kBackground);
}

void TfrmAbout::DrawTitle() {
    QPainter p(&Image1->Canvas());
    p.setFont(Image1->CanvasFont);
    const QString title = QString::fromLatin1(kTitle);
    const int x = (Image1->width() - QFontMetrics(Image1->CanvasFont).horizontalAdvance(title)) / 2;
    const int baseline = TextCell(Image1->CanvasFont).Ascent;
    p.setPen(kWhite);
    p.drawText(x + about::kShadowOffset, about::kTitleTop + about::kShadowOffset + baseline, title);
    p.setPen(kRed);
    p.drawText(x, about::kTitleTop + baseline, title);
}

void TfrmAbout::BlitCredits() {
    const about::TBlock b = Anim.Copied();
    if (b.Width <= 0 || b.Height <= 0)
        return;
    QPainter p(&Image1->Canvas());
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(QPoint(b.DstX, b.DstY), Credits, QRect(b.SrcX, b.SrcY, b.Width, b.Height));
}

void TfrmAbout::CentreOnScreen() {
    QScreen* screen = parentWidget() ? parentWidget()->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect g = screen->geometry();
    move(g.x() + (g.width() - width()) / 2, g.y() + (g.height() - height()) / 2);
}

void TfrmAbout::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        CentreOnScreen();
        FormShow();
    }
    QDialog::showEvent(event);
}

void TfrmAbout::keyPressEvent(QKeyEvent* event) {
    // The box has no keys of its own; a plain dialog would close on Esc.
    QWidget::keyPressEvent(event);
}

void TfrmAbout::done(int result) {
    FormClose();
    QDialog::done(result);
}
