// The about box on the offscreen platform: its credits picture, the frames it composes, its three
// states driven through the real timer handlers, and closing it with a double click.
#include "format/cp1250.h"
#include "gui/aboutbox.h"
#include "gui/creditlines.h"
#include "gui/resources.h"
#include "gui/style.h"
#include "support/mainwindow_fixture.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

const QRgb kBackground = qRgb(0, 8, 64);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kWhite = qRgb(255, 255, 255);
constexpr int kCut = 50;
using State = AboutBox::State;

// The box's picture, its two timers, by their names.
AboutImage* Image(const AboutBox& box) {
    return Named<AboutImage>(&box, "Image1");
}
QTimer* RiseTimer(const AboutBox& box) {
    return Named<QTimer>(&box, "tmrUp");
}
QTimer* RestTimer(const AboutBox& box) {
    return Named<QTimer>(&box, "tmrWait");
}

bool TahomaInUse(const AboutBox& box) {
    return QFontInfo(box.font()).family() == QStringLiteral("Tahoma");
}

QImage Frame(AboutBox& box) {
    return Image(box)->canvas().convertToFormat(QImage::Format_RGB32);
}

// Runs the box's timers by hand until scrollY reaches the target, ending any rest on the way.
void TickTo(AboutBox& box, int target) {
    for (int i = 0; i < 2000; ++i) {
        if (box.state() == State::Resting)
            box.endRest();
        box.rise();
        if (box.scrollY() == target)
            return;
    }
    QFAIL(qPrintable(QStringLiteral("scrollY never reached %1").arg(target)));
}

// What a frame must be by definition: the title frame above the cut line, the credits with
// their top row at scrollY below it, the background everywhere else.
QImage ExpectedFrame(const QImage& titleAlone, const QImage& credits, int scrollY) {
    QImage out = titleAlone.copy();
    const int left = (out.width() - credits.width()) / 2;
    for (int y = kCut; y < out.height(); ++y) {
        const int row = y - scrollY;
        if (row < 0 || row >= credits.height())
            continue;
        for (int x = 0; x < credits.width(); ++x)
            if (left + x >= 0 && left + x < out.width())
                out.setPixel(left + x, y, credits.pixel(x, row));
    }
    return out;
}

QString FirstDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return QStringLiteral("sizes differ");
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return QStringLiteral("pixel (%1, %2): %3 vs %4")
                    .arg(x)
                    .arg(y)
                    .arg(a.pixel(x, y), 8, 16)
                    .arg(b.pixel(x, y), 8, 16);
    return QString();
}

// Shows the box modally and runs `during` inside its modal loop. A box that does not close within
// 5 seconds is closed with result 99, one that `during` left open with 98; the caller sees both.
int ShowModalAnd(const std::function<int()>& show, AboutBox& box, std::function<void()> during) {
    QTimer::singleShot(0, &box, [&box, during] {
        if (!box.isVisible())
            return;
        during();
        if (box.isVisible()) // `during` failed before closing it
            box.done(98);
    });
    QTimer::singleShot(5000, &box, [&box] {
        if (box.isVisible())
            box.done(99);
    });
    return show();
}

} // namespace

class AboutBoxTests : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void creditLines_data();
    void creditLines();
    void pictures();
    void creditsPicture();
    void frames_data();
    void frames();
    void wrapFrameShowsTitleAlone();
    void paintShowsTheComposedFrame();
    void statesFollowTheTimers();
    void timersDriveTheBox();
    void doubleClickClosesAndReopeningStartsAfresh();
    void keysDoNotClose();
    void centredOnTheScreen();
    void commandFromBothMenus();
};

void AboutBoxTests::initTestCase() {
    style::registerTahoma();
    resources::init();
}

void AboutBoxTests::creditLines_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    const char* fixed[20] = {"Autor:",
                             nullptr,
                             nullptr,
                             " ",
                             "Kako se program dorađuje i dopunjuje, molim Vas da me",
                             "za bilo kakvu grešku ili sugestiju obavestite.",
                             " ",
                             "",
                             "",
                             " ",
                             "Program služi za kreiranje Vaše KVIZOMAT baze pitanja.",
                             "Ako želite da se Vaša pitanja nađu u KVIZOMAT bazi, pošaljite",
                             nullptr,
                             " ",
                             "Ukoliko Vaša pitanja nisu trivijalna, biće uneta u bazu KVIZOMATA.",
                             "Autor zadržava pravo da tekst pitanja izmeni, bez",
                             "prethodne najave.",
                             " ",
                             "Podržite i Vi popunjavanje baze!",
                             "Potreban broj pitanja <=> NEOGRANIČEN"};
    for (int i = 0; i < 20; ++i)
        if (fixed[i])
            QTest::newRow(qPrintable(QStringLiteral("line %1").arg(i + 1)))
                << i << QString::fromUtf8(fixed[i]);
}

void AboutBoxTests::creditLines() {
    QFETCH(int, index);
    QFETCH(QString, text);
    QCOMPARE(fromCp1250(CreditLines[index]), text);
}

// The compiled-in pictures: an opaque 48 x 48 icon in at most 256 colours, and seven 16 x 16 menu
// images with a transparent background.
void AboutBoxTests::pictures() {
    const QImage icon = resources::appIconPixmap().toImage();
    QCOMPARE(icon.size(), QSize(48, 48));
    QSet<QRgb> colours;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x) {
            QCOMPARE(qAlpha(icon.pixel(x, y)), 255);
            colours.insert(icon.pixel(x, y));
        }
    QVERIFY(colours.size() <= 256);
    QVERIFY(colours.size() > 8); // drawn, not a solid placeholder

    for (int i = 0; i < resources::MenuImageCount; ++i) {
        const QImage img = resources::menuIcon(resources::MenuImage(i))
                               .pixmap(16, 16)
                               .toImage()
                               .convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(img.size(), QSize(16, 16));
        int clear = 0;
        int opaque = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                clear += qAlpha(img.pixel(x, y)) == 0;
                opaque += qAlpha(img.pixel(x, y)) == 255;
            }
        QVERIFY2(clear > 0 && opaque > 0, qPrintable(QStringLiteral("image %1").arg(i)));
    }
}

void AboutBoxTests::creditsPicture() {
    AboutBox box;
    const QImage credits = box.creditsImage();
    if (!TahomaInUse(box))
        QSKIP("Tahoma is not installed; the pixel counts hold for its 18-pixel lines");

    // 15 lines of 18 pixels and 5 spacers of 7.
    QCOMPARE(credits.height(), 305);

    // Every line is centred on the widest one, which has 5 pixels on each side. The white of a
    // line's glyphs is measured away from the corner icons; side bearings allow 2 pixels.
    const QRect corners[4] = {QRect(0, 0, 32, 32), QRect(credits.width() - 32, 0, 32, 32),
                              QRect(0, credits.height() - 32, 32, 32),
                              QRect(credits.width() - 32, credits.height() - 32, 32, 32)};
    int y = 0;
    int widest = 0;
    int drawnLines = 0;
    for (std::string_view line : CreditLines) {
        if (line == " ") {
            y += 7;
            continue;
        }
        int left = credits.width();
        int right = -1;
        bool blue = false;
        for (int row = y; row < y + 18; ++row)
            for (int x = 0; x < credits.width(); ++x) {
                bool inIcon = false;
                for (const QRect& c : corners)
                    inIcon = inIcon || c.contains(x, row);
                if (inIcon)
                    continue;
                const QRgb p = credits.pixel(x, row);
                if (qRed(p) >= 200 && qGreen(p) >= 200 && qBlue(p) >= 200) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
                blue = blue || p == qRgb(0, 0, 255);
            }
        if (line.empty()) {
            QCOMPARE(right, -1);
        } else {
            ++drawnLines;
            QVERIFY2(right >= 0, line.data());
            QVERIFY2(blue, line.data()); // the shadow
            QVERIFY2(std::abs(left - (credits.width() - 1 - right)) <= 3, line.data());
            widest = std::max(widest, right - left + 1);
        }
        y += 18;
    }
    QCOMPARE(y, credits.height());
    QCOMPARE(drawnLines, 13);
    QVERIFY(widest >= credits.width() - 10 - 3 && widest <= credits.width() - 10 + 1);

    // The icon, at 32 x 32, in the four corners.
    const QImage icon = resources::appIconPixmap()
                            .scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
    for (const QRect& c : corners)
        QVERIFY2(credits.copy(c) == icon,
                 qPrintable(QStringLiteral("corner %1,%2").arg(c.x()).arg(c.y())));
}

void AboutBoxTests::frames_data() {
    QTest::addColumn<int>("scrollY");
    QTest::newRow("first tick") << 384;
    QTest::newRow("at rest") << 64;
    QTest::newRow("below the cut line") << 52;
    QTest::newRow("on the cut line") << 50;
    QTest::newRow("two rows cut") << 48;
    QTest::newRow("ten rows cut") << 40;
    QTest::newRow("last row") << -254;
}

// Each frame: the background, the title above the cut line exactly as it stands alone, and the
// credits with their top row at scrollY, cut away above y = 50.
void AboutBoxTests::frames() {
    QFETCH(int, scrollY);
    AboutBox box;
    if (!TahomaInUse(box))
        QSKIP("Tahoma is not installed; the pixel counts hold for its 18-pixel lines");
    box.show();
    TickTo(box, -256 + 2); // one full pass and the last row; then the wrap
    box.rise();
    QCOMPARE(box.scrollY(), 386);
    const QImage titleAlone = Frame(box);

    TickTo(box, scrollY);
    const QImage frame = Frame(box);
    const QImage expected = ExpectedFrame(titleAlone, box.creditsImage(), scrollY);
    QVERIFY2(frame == expected, qPrintable(FirstDifference(frame, expected)));

    // The title is the only thing above the cut line: red with some white of its shadow; no red
    // below it.
    bool red = false;
    bool white = false;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const QRgb p = frame.pixel(x, y);
            if (y < kCut) {
                red = red || p == kRed;
                white = white || p == kWhite;
            } else if (p == kRed) {
                QFAIL(qPrintable(QStringLiteral("red at (%1, %2)").arg(x).arg(y)));
            }
        }
    QVERIFY(red);
    QVERIFY(white);
    QCOMPARE(frame.pixel(0, 0), kBackground);
    QCOMPARE(frame.pixel(586, 385), kBackground);
    box.close();
}

void AboutBoxTests::wrapFrameShowsTitleAlone() {
    AboutBox box;
    box.show();
    // Before the first tick the box shows the background alone.
    QImage frame = Frame(box);
    QCOMPARE(frame.size(), QSize(587, 386));
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            QCOMPARE(frame.pixel(x, y), kBackground);

    // Tick until scrollY jumps back to the bottom edge.
    for (int i = 0; i < 1000; ++i) {
        const int before = box.scrollY();
        if (box.state() == State::Resting)
            box.endRest();
        box.rise();
        if (box.scrollY() > before)
            break;
    }
    QCOMPARE(box.scrollY(), 386);
    QVERIFY(box.waitPending());
    frame = Frame(box);
    QRect title;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            if (frame.pixel(x, y) != kBackground)
                title |= QRect(x, y, 1, 1);
    QVERIFY(!title.isEmpty());
    QVERIFY2(title.top() >= 10 && title.bottom() < kCut,
             qPrintable(QStringLiteral("title rows %1..%2").arg(title.top()).arg(title.bottom())));
    // Centred across the box (the shadow adds a pixel on the right, the slant a few).
    QVERIFY(std::abs(title.left() - (586 - title.right())) <= 6);
    box.close();
}

void AboutBoxTests::paintShowsTheComposedFrame() {
    AboutBox box;
    box.show();
    TickTo(box, 200);
    const QImage shown = Image(box)->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown.size(), QSize(587, 386));
    QVERIFY2(shown == Frame(box), qPrintable(FirstDifference(shown, Frame(box))));
    box.close();
}

// Hidden -> Rising -> Resting -> Rising -> (wrap) -> Hidden, the timers driven by hand.
void AboutBoxTests::statesFollowTheTimers() {
    AboutBox box;
    QCOMPARE(box.state(), State::Hidden);
    QCOMPARE(RiseTimer(box)->interval(), 100);
    QCOMPARE(RestTimer(box)->interval(), 10000);
    // A coarse timer may fire up to 5 % early or late: the rest would last 9.5 to 10.5 seconds and
    // the ticks would wander. Precise timers keep both to the millisecond.
    QCOMPARE(RiseTimer(box)->timerType(), Qt::PreciseTimer);
    QCOMPARE(RestTimer(box)->timerType(), Qt::PreciseTimer);

    box.show();
    QCOMPARE(box.state(), State::Rising);
    QCOMPARE(box.scrollY(), 386);
    QVERIFY(box.waitPending());

    const int restY = box.animation().restRow() & ~1; // scrollY stays even on this picture
    const int restTick = (386 - restY) / 2;
    for (int tick = 1; tick < restTick; ++tick) {
        box.rise();
        QCOMPARE(box.state(), State::Rising);
    }
    box.rise();
    QCOMPARE(box.state(), State::Resting);
    QVERIFY(!RiseTimer(box)->isActive());
    QVERIFY(RestTimer(box)->isActive());
    QCOMPARE(box.scrollY(), restY);
    QVERIFY(!box.waitPending());
    if (TahomaInUse(box)) {
        QCOMPARE(restY, 64);
        QCOMPARE(restTick, 161);
    }

    box.endRest();
    QCOMPARE(box.state(), State::Rising);
    QVERIFY(!RestTimer(box)->isActive());
    QVERIFY(!box.waitPending());
    box.rise();
    QCOMPARE(box.scrollY(), restY - 2);

    // On to the wrap: no second rest in this pass; a rest is due again afterwards.
    while (box.scrollY() != 386) {
        box.rise();
        QCOMPARE(box.state(), State::Rising);
    }
    QVERIFY(box.waitPending());

    QTest::mouseDClick(Image(box), Qt::LeftButton, {}, QPoint(300, 200));
    QCOMPARE(box.state(), State::Hidden);
    QVERIFY(!box.isVisible());
}

// The two timers are wired to their handlers: a real tick of tmrUp raises the credits, and a real
// (here shortened) expiry of tmrWait ends the rest.
void AboutBoxTests::timersDriveTheBox() {
    AboutBox box;
    box.show();
    QTRY_VERIFY(box.scrollY() < 386);
    for (int i = 0; i < 1000 && box.state() != State::Resting; ++i)
        box.rise();
    QCOMPARE(box.state(), State::Resting);
    const int restY = box.scrollY();
    RestTimer(box)->start(1);
    QTRY_VERIFY(box.scrollY() < restY);
    QVERIFY(!RestTimer(box)->isActive());
    box.close();
    QCOMPARE(box.state(), State::Hidden);
}

// The real modal loop: a double click while resting closes the box; the next showing starts
// from the bottom edge with a rest due and a bare background; a double click while rising
// closes it as well.
void AboutBoxTests::doubleClickClosesAndReopeningStartsAfresh() {
    AboutBox box;
    bool checked = false;
    int rc = ShowModalAnd([&box] { return box.exec(); }, box,
                          [&] {
                              QVERIFY(box.isModal());
                              QCOMPARE(box.state(), State::Rising);
                              for (int i = 0; i < 1000 && box.state() != State::Resting; ++i)
                                  box.rise();
                              QCOMPARE(box.state(), State::Resting);
                              QTest::mouseDClick(Image(box), Qt::LeftButton, {}, QPoint(10, 10));
                              checked = true;
                          });
    QVERIFY(checked);
    QCOMPARE(rc, int(QDialog::Rejected));
    QVERIFY(!box.isVisible());
    QCOMPARE(box.state(), State::Hidden);

    checked = false;
    rc = ShowModalAnd([&box] { return box.exec(); }, box,
                      [&] {
                          QCOMPARE(box.state(), State::Rising);
                          QCOMPARE(box.scrollY(), 386);
                          QVERIFY(box.waitPending());
                          QCOMPARE(Frame(box).pixel(293, 20),
                                   kBackground); // no title before the first tick
                          box.rise();
                          QCOMPARE(box.scrollY(), 384);
                          QTest::mouseDClick(Image(box), Qt::LeftButton, {}, QPoint(580, 380));
                          checked = true;
                      });
    QVERIFY(checked);
    QCOMPARE(rc, int(QDialog::Rejected));
    QCOMPARE(box.state(), State::Hidden);
}

// The box has no keys of its own: Esc and Enter leave it open and rising.
void AboutBoxTests::keysDoNotClose() {
    AboutBox box;
    box.show();
    QTest::keyClick(&box, Qt::Key_Escape);
    QTest::keyClick(&box, Qt::Key_Return);
    QVERIFY(box.isVisible());
    QCOMPARE(box.state(), State::Rising);
    box.close();
    QCOMPARE(box.state(), State::Hidden);
}

void AboutBoxTests::centredOnTheScreen() {
    AboutBox box;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    for (int showing = 0; showing < 2; ++showing) {
        box.show();
        QCOMPARE(box.size(), QSize(587, 386));
        QVERIFY(box.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(std::abs(box.geometry().center().x() - screen.center().x()) <= 1);
        QVERIFY(std::abs(box.geometry().center().y() - screen.center().y()) <= 1);
        box.close();
        box.move(screen.topLeft()); // moved away: the next showing centres it again
    }
}

// "O programu..." from the main menu and from the list's pop-up menu shows the box modally.
void AboutBoxTests::commandFromBothMenus() {
    MainWindowFixture fx;
    WindowParts* w = fx.Start();
    AboutBox* about = Named<AboutBox>(w->window, "frmAbout");
    for (QAction* item : {w->Oprogramu1, w->Oprogramu2}) {
        bool shown = false;
        const int rc = ShowModalAnd(
            [item] {
                item->trigger();
                return 0;
            },
            *about,
            [&] {
                shown = about->isModal() && about->state() == State::Rising;
                QTest::mouseDClick(Image(*about), Qt::LeftButton, {}, QPoint(100, 100));
            });
        QCOMPARE(rc, 0);
        QVERIFY2(shown, qPrintable(item->text()));
        QVERIFY(!about->isVisible());
        QCOMPARE(about->state(), State::Hidden);
    }
}

QTEST_MAIN(AboutBoxTests)
#include "about_box_tests.moc"
