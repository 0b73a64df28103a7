// The about box on a screen of 2 or 1.5 device pixels to the pixel (QT_SCALE_FACTOR, set by
// CTest): its picture and its credits are drawn at the screen's density, not at 1x and scaled,
// what is painted is the picture pixel for pixel, and the motion is the one of a 1x screen.
#include "gui/aboutbox.h"
#include "gui/resources.h"
#include "gui/style.h"
#include "support/mainwindow_fixture.h"

#include <QtTest>

namespace {

AboutImage* Image(const AboutBox& box) {
    return Named<AboutImage>(&box, "Image1");
}

// True when every aligned 2 x 2 block of the image is of one colour: a picture drawn at half
// the size and doubled.
bool PixelDoubled(const QImage& image) {
    for (int y = 0; y + 1 < image.height(); y += 2)
        for (int x = 0; x + 1 < image.width(); x += 2) {
            const QRgb p = image.pixel(x, y);
            if (image.pixel(x + 1, y) != p || image.pixel(x, y + 1) != p ||
                image.pixel(x + 1, y + 1) != p)
                return false;
        }
    return true;
}

} // namespace

class AboutScaleTests : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        resources::init();
        style::registerTahoma();
    }

    void drawnAtTheScreensDensity() {
        const qreal scale = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble();
        QVERIFY2(scale > 1, "run with QT_SCALE_FACTOR set above 1");
        AboutBox box;
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QCOMPARE(box.devicePixelRatioF(), scale);
        box.rise();
        box.rise();
        const QImage& canvas = Image(box)->canvas();
        QCOMPARE(canvas.devicePixelRatio(), scale);
        QCOMPARE(canvas.size(), (QSizeF(587, 386) * scale).toSize());
        const QImage& credits = box.creditsImage();
        QCOMPARE(credits.devicePixelRatio(), scale);
        QCOMPARE(
            credits.size(),
            (QSizeF(box.animation().creditsWidth, box.animation().creditsHeight) * scale).toSize());

        // What reaches the screen is the picture itself, not a scaled copy of it.
        const QImage shown = Image(box)->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.size(), canvas.size());
        QVERIFY(shown == canvas.convertToFormat(QImage::Format_RGB32));
        // The title has detail finer than a pixel of the box.
        if (scale == 2) {
            const QImage title = canvas.copy(0, 0, canvas.width(), 100);
            QVERIFY(!PixelDoubled(title));
        }
    }

    // The credits move by the box's own units: the same steps and rests as at 1x.
    void motionAsAt1x() {
        AboutBox box;
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        about::CreditsAnimation at1x;
        at1x.imageWidth = 587;
        at1x.imageHeight = 386;
        at1x.creditsWidth = box.animation().creditsWidth;
        at1x.creditsHeight = box.animation().creditsHeight;
        at1x.start();
        QCOMPARE(box.animation().imageWidth, 587);
        QCOMPARE(box.animation().imageHeight, 386);
        QCOMPARE(box.scrollY(), at1x.scrollY);
        for (int i = 0; i < 400; ++i) {
            if (box.state() == AboutBox::State::Resting)
                box.endRest();
            box.rise();
            at1x.tick();
            QCOMPARE(box.scrollY(), at1x.scrollY);
            QCOMPARE(box.waitPending(), at1x.waitPending);
        }
    }
};

QTEST_MAIN(AboutScaleTests)
#include "about_scale_tests.moc"
