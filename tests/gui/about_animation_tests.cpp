// The credits' motion and the block copied onto the picture, driven as plain numbers.
#include "gui/creditsanimation.h"

#include <QTest>

using about::Block;
using about::CreditsAnimation;

Q_DECLARE_METATYPE(Block)

namespace about {
// Found by QCOMPARE to print a block that differs.
char* toString(const Block& b) {
    return QTest::toString(QStringLiteral("src (%1, %2) dst (%3, %4) size %5 x %6")
                               .arg(b.srcX)
                               .arg(b.srcY)
                               .arg(b.dstX)
                               .arg(b.dstY)
                               .arg(b.width)
                               .arg(b.height));
}
} // namespace about

namespace {
CreditsAnimation Motion(int imageH, int creditsH, int creditsW = 512, int imageW = 587) {
    CreditsAnimation a;
    a.imageWidth = imageW;
    a.imageHeight = imageH;
    a.creditsWidth = creditsW;
    a.creditsHeight = creditsH;
    return a;
}

Block B(int srcX, int srcY, int dstX, int dstY, int w, int h) {
    return Block{srcX, srcY, dstX, dstY, w, h};
}
} // namespace

class AboutAnimationTests : public QObject {
    Q_OBJECT
private slots:
    void wholePass_data();
    void wholePass();
    void blit_data();
    void blit();
};

void AboutAnimationTests::wholePass_data() {
    QTest::addColumn<int>("imageH");
    QTest::addColumn<int>("creditsH");
    QTest::addColumn<int>("restY");     // scrollY of the rest
    QTest::addColumn<int>("restTick");  // ticks from the start of a pass to the rest
    QTest::addColumn<int>("lastY");     // the last scrollY before the wrap
    QTest::addColumn<int>("passTicks"); // ticks from the start of a pass to its wrap

    // Lines 18 pixels high: 15 x 18 + 5 x 7. Rest test (386 - 305) / 2 + 25 = 65.
    QTest::newRow("credits 305 high") << 386 << 305 << 64 << 161 << -254 << 321;
    // -256 is not below 50 - 306, so it is still shown.
    QTest::newRow("credits 306 high") << 386 << 306 << 64 << 161 << -256 << 322;
    // Taller than the picture: (385 - 390) / 2 truncates to -2, the rest row is 23 (rounding
    // down would give 22 and a rest at 21).
    QTest::newRow("taller than the picture") << 385 << 390 << 23 << 181 << -339 << 363;
    // One line: rest at (386 - 18) / 2 + 25 = 209, i.e. at 208.
    QTest::newRow("one line") << 386 << 18 << 208 << 89 << 32 << 178;
}

void AboutAnimationTests::wholePass() {
    QFETCH(int, imageH);
    QFETCH(int, creditsH);
    QFETCH(int, restY);
    QFETCH(int, restTick);
    QFETCH(int, lastY);
    QFETCH(int, passTicks);

    CreditsAnimation a = Motion(imageH, creditsH);
    a.scrollY = -1000;
    a.waitPending = false;
    a.start();
    QCOMPARE(a.scrollY, imageH);
    QVERIFY(a.waitPending);

    // Two passes in a row behave alike: the wrap brings a rest due again.
    for (int pass = 0; pass < 2; ++pass) {
        int rests = 0;
        int restAt = -1;
        int previous = a.scrollY;
        for (int tick = 1; tick <= passTicks; ++tick) {
            const about::TickResult r = a.tick();
            if (r.restStarts) {
                ++rests;
                restAt = tick;
                QCOMPARE(a.scrollY, restY);
                QVERIFY(!a.waitPending);
            }
            if (tick < passTicks) {
                QVERIFY2(!r.wrapped, qPrintable(QStringLiteral("wrapped on tick %1").arg(tick)));
                QCOMPARE(a.scrollY, previous - 2);
                QCOMPARE(a.waitPending, tick < restTick);
            } else {
                QVERIFY(r.wrapped);
                QCOMPARE(previous, lastY);
                QCOMPARE(a.scrollY, imageH);
                QVERIFY(a.waitPending);
            }
            previous = a.scrollY;
        }
        QCOMPARE(rests, 1);
        QCOMPARE(restAt, restTick);
    }
}

void AboutAnimationTests::blit_data() {
    QTest::addColumn<int>("creditsW");
    QTest::addColumn<int>("scrollY");
    QTest::addColumn<Block>("block");
    QTest::addColumn<Block>("copied");

    // Picture 587 x 386, credits 305 high. 512 wide: left edge (587 - 512) / 2 = 37.
    QTest::newRow("first tick, top two rows")
        << 512 << 384 << B(0, 0, 37, 384, 512, 305) << B(0, 0, 37, 384, 512, 2);
    QTest::newRow("below the cut line")
        << 512 << 52 << B(0, 0, 37, 52, 512, 305) << B(0, 0, 37, 52, 512, 305);
    QTest::newRow("on the cut line")
        << 512 << 50 << B(0, 0, 37, 50, 512, 305) << B(0, 0, 37, 50, 512, 305);
    QTest::newRow("two rows cut") << 512 << 48 << B(0, 2, 37, 50, 512, 305)
                                  << B(0, 2, 37, 50, 512, 303);
    QTest::newRow("ten rows cut") << 512 << 40 << B(0, 10, 37, 50, 512, 305)
                                  << B(0, 10, 37, 50, 512, 295);
    QTest::newRow("last row") << 512 << -254 << B(0, 304, 37, 50, 512, 305)
                              << B(0, 304, 37, 50, 512, 1);
    QTest::newRow("odd width centres down")
        << 511 << 52 << B(0, 0, 38, 52, 511, 305) << B(0, 0, 38, 52, 511, 305);
    // Wider than the picture: (587 - 600) / 2 truncates to -6; the part that fits is copied.
    QTest::newRow("wider, below the line")
        << 600 << 52 << B(0, 0, -6, 52, 600, 305) << B(6, 0, 0, 52, 587, 305);
    QTest::newRow("wider, cut") << 600 << 40 << B(0, 10, -6, 50, 600, 305)
                                << B(6, 10, 0, 50, 587, 295);
    QTest::newRow("wider by an odd count")
        << 601 << 48 << B(0, 2, -7, 50, 601, 305) << B(7, 2, 0, 50, 587, 303);
}

void AboutAnimationTests::blit() {
    QFETCH(int, creditsW);
    QFETCH(int, scrollY);
    QFETCH(Block, block);
    QFETCH(Block, copied);

    CreditsAnimation a = Motion(386, 305, creditsW);
    a.scrollY = scrollY;
    QCOMPARE(a.block(), block);
    QCOMPARE(a.copied(), copied);
}

QTEST_APPLESS_MAIN(AboutAnimationTests)
#include "about_animation_tests.moc"
