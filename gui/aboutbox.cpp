// The about box: the credits picture made once, each frame composed from it, the two timers.
#include "aboutbox.h"

#include "creditlines.h"
#include "format/cp1250.h"
#include "messages.h"
#include "resources.h"
#include "style.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRawFont>
#include <QScreen>
#include <QShowEvent>
#include <QStringList>
#include <QTimer>
#include <QtEndian>
#include <algorithm>

namespace {

constexpr int kBoxWidth = 587;
constexpr int kBoxHeight = 386;
constexpr int kIconSize = 32; // the standard icon size the application icon is drawn at

// The text cell of a font as the box's layout counts it: the ascent and descent the font gives
// for Windows. Qt honours a font's "use typographic metrics" flag, which for the Tahoma we use
// gives 15 pixels for a 15-pixel font and would crowd accents into the line above; the cell must
// be 18 pixels, the height the box is laid out for. Fonts without the table fall back to Qt's.
struct TextCell {
    int ascent;
    int height;
};

TextCell textCell(const QFont& font) {
    const QFontMetrics fm(font);
    TextCell cell{fm.ascent(), fm.height()};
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

bool isSpacer(std::string_view line) {
    return line == " ";
}

} // namespace

// ---- AboutImage ----

AboutImage::AboutImage(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QImage& AboutImage::canvas() {
    // As many pixels as the screen has under the picture: drawn at 1x and scaled, the text would
    // be blocky at 2x and blurred at 1.5x. Painted in the widget's own units all the same.
    const qreal ratio = devicePixelRatioF();
    if (m_surface.deviceIndependentSize() != QSizeF(size()) ||
        m_surface.devicePixelRatio() != ratio) {
        m_surface = QImage((QSizeF(size()) * ratio).toSize(), QImage::Format_RGB32);
        m_surface.setDevicePixelRatio(ratio);
        m_surface.fill(style::AboutBackground);
    }
    return m_surface;
}

void AboutImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, canvas());
}

void AboutImage::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    emit doubleClicked();
}

// ---- AboutBox ----

AboutBox::AboutBox(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QString::fromLatin1(messages::AboutBoxTitle));
    setFixedSize(kBoxWidth, kBoxHeight);
    setFont(style::tahomaFont(15, true));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, style::AboutBackground);
    setPalette(pal);

    m_image = new AboutImage(this);
    m_image->setObjectName(QStringLiteral("Image1"));
    m_image->setGeometry(0, 0, kBoxWidth, kBoxHeight);
    connect(m_image, &AboutImage::doubleClicked, this, &QDialog::close);

    // Precise timers: Qt's default coarse ones may fire 5 % early or late, which would make the
    // rest anything from 9.5 to 10.5 seconds and let the ticks drift.
    m_riseTimer = new QTimer(this);
    m_riseTimer->setObjectName(QStringLiteral("tmrUp"));
    m_riseTimer->setTimerType(Qt::PreciseTimer);
    m_riseTimer->setInterval(about::kTickMs);
    connect(m_riseTimer, &QTimer::timeout, this, &AboutBox::rise);

    // Started once per rest; its handler stops it again.
    m_restTimer = new QTimer(this);
    m_restTimer->setObjectName(QStringLiteral("tmrWait"));
    m_restTimer->setTimerType(Qt::PreciseTimer);
    m_restTimer->setInterval(about::kRestMs);
    m_restTimer->setSingleShot(true);
    connect(m_restTimer, &QTimer::timeout, this, &AboutBox::endRest);

    m_creditsFont = font();
    m_titleFont = style::tahomaFont(24, true, true);
    buildCredits();
}

AboutBox::~AboutBox() {
    stopTimers();
}

void AboutBox::stopTimers() {
    m_restTimer->stop();
    m_riseTimer->stop();
}

void AboutBox::rise() {
    if (m_motion.tick().restStarts) {
        m_riseTimer->stop();
        m_restTimer->start();
    }
    clearImage();
    drawTitle();
    blitCredits();
    m_image->update();
}

void AboutBox::endRest() {
    m_restTimer->stop();
    m_riseTimer->start();
}

AboutBox::State AboutBox::state() const {
    if (m_restTimer->isActive())
        return State::Resting;
    if (m_riseTimer->isActive())
        return State::Rising;
    return State::Hidden;
}

void AboutBox::buildCredits() {
    const QFontMetrics fm(m_creditsFont);
    const TextCell cell = textCell(m_creditsFont);

    int maxW = 0;
    int h = 0;
    // The picture is text to a screen reader: the heading names it, the credits describe it.
    QStringList spoken;
    for (std::string_view line : CreditLines) {
        if (isSpacer(line)) {
            h += about::kSpacerHeight;
            continue;
        }
        if (!line.empty())
            spoken << fromCp1250(line);
        maxW = std::max(maxW, fm.horizontalAdvance(fromCp1250(line)));
        h += cell.height;
    }
    maxW += about::kCreditsMargin;
    m_image->setAccessibleName(QString::fromLatin1(messages::AboutBoxHeading));
    m_image->setAccessibleDescription(spoken.join(QLatin1Char('\n')));

    // At the screen's pixel density, as the picture it is copied onto.
    const qreal ratio = m_image->devicePixelRatioF();
    m_credits = QImage((QSizeF(maxW, h) * ratio).toSize(), QImage::Format_RGB32);
    m_credits.setDevicePixelRatio(ratio);
    m_credits.fill(style::AboutBackground);

    QPainter p(&m_credits);
    p.setFont(m_creditsFont);
    int y = 0;
    for (std::string_view line : CreditLines) {
        if (isSpacer(line)) {
            y += about::kSpacerHeight;
            continue;
        }
        const QString text = fromCp1250(line);
        const int x = (maxW - fm.horizontalAdvance(text)) / 2;
        p.setPen(style::Blue);
        p.drawText(x + about::kShadowOffset, y + about::kShadowOffset + cell.ascent, text);
        p.setPen(style::White);
        p.drawText(x, y + cell.ascent, text);
        y += cell.height;
    }

    // The icon in the four corners; it is opaque, so it covers any text under it.
    const int iconPixels = qRound(kIconSize * ratio);
    QPixmap icon = resources::appIconPixmap().scaled(iconPixels, iconPixels, Qt::IgnoreAspectRatio,
                                                     Qt::SmoothTransformation);
    icon.setDevicePixelRatio(ratio);
    if (!icon.isNull()) {
        const int right = maxW - kIconSize;
        const int bottom = h - kIconSize;
        p.drawPixmap(0, 0, icon);
        p.drawPixmap(right, 0, icon);
        p.drawPixmap(0, bottom, icon);
        p.drawPixmap(right, bottom, icon);
    }
    p.end();

    m_motion.imageWidth = m_image->width();
    m_motion.imageHeight = m_image->height();
    // The motion counts in the box's own units, whatever the screen's density.
    m_motion.creditsWidth = maxW;
    m_motion.creditsHeight = h;
}

void AboutBox::clearImage() {
    m_image->canvas().fill(style::AboutBackground);
}

void AboutBox::drawTitle() {
    QPainter p(&m_image->canvas());
    p.setFont(m_titleFont);
    const QString title = QString::fromLatin1(messages::AboutBoxHeading);
    const int x = (m_image->width() - QFontMetrics(m_titleFont).horizontalAdvance(title)) / 2;
    const int baseline = textCell(m_titleFont).ascent;
    p.setPen(style::White);
    p.drawText(x + about::kShadowOffset, about::kTitleTop + about::kShadowOffset + baseline, title);
    p.setPen(style::Red);
    p.drawText(x, about::kTitleTop + baseline, title);
}

void AboutBox::blitCredits() {
    const about::Block b = m_motion.copied();
    if (b.width <= 0 || b.height <= 0)
        return;
    QPainter p(&m_image->canvas());
    p.setCompositionMode(QPainter::CompositionMode_Source);
    // The source rectangle counts the credits' own pixels.
    const qreal ratio = m_credits.devicePixelRatio();
    p.drawImage(QRectF(b.dstX, b.dstY, b.width, b.height), m_credits,
                QRectF(b.srcX * ratio, b.srcY * ratio, b.width * ratio, b.height * ratio));
}

void AboutBox::centreOnScreen() {
    QScreen* screen = parentWidget() ? parentWidget()->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect g = screen->geometry();
    move(g.x() + (g.width() - width()) / 2, g.y() + (g.height() - height()) / 2);
}

void AboutBox::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        centreOnScreen();
        // Shown on a screen of another density than the credits were drawn for: drawn anew.
        if (m_credits.devicePixelRatio() != m_image->devicePixelRatioF())
            buildCredits();
        // A fresh pass on a bare picture.
        clearImage();
        m_motion.start();
        m_riseTimer->start();
        m_image->update();
    }
    QDialog::showEvent(event);
}

void AboutBox::keyPressEvent(QKeyEvent* event) {
    // The box has no keys of its own; a plain dialog would close on Esc.
    QWidget::keyPressEvent(event);
}

void AboutBox::done(int result) {
    stopTimers();
    QDialog::done(result);
}
