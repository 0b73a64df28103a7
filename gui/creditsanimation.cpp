/*
 * Advances the credits by ticks after start() has set scrollY and armed the rest; block() derives
 * the copy rectangle from scrollY, and copied() trims it to both images.
 */
#include "creditsanimation.h"

#include <algorithm>

namespace about {

void CreditsAnimation::start() {
    waitPending = true;
    scrollY = imageHeight;
}

TickResult CreditsAnimation::tick() {
    TickResult r;
    scrollY -= kRisePerTick;
    // Credits 200 high wrap once scrollY drops below -150, when their last row has passed the cut
    // line.
    if (scrollY < kCutLine - creditsHeight) {
        scrollY = imageHeight;
        waitPending = true;
        r.wrapped = true;
    }
    // Steps of two can skip the exact row, hence >=: picture 300 high, credits 200, restRow() is
    // 75 and the rest starts at 74.
    if (waitPending && restRow() >= scrollY) {
        waitPending = false;
        r.restStarts = true;
    }
    return r;
}

int CreditsAnimation::restRow() const {
    return (imageHeight - creditsHeight) / 2 + kRestBias;
}

int CreditsAnimation::creditsLeft() const {
    return (imageWidth - creditsWidth) / 2;
}

Block CreditsAnimation::block() const {
    Block b;
    b.width = creditsWidth;
    b.height = creditsHeight;
    b.dstX = creditsLeft();
    if (scrollY <= kCutLine) {
        // At scrollY 30 the first 20 source rows are skipped; height stays full until copied()
        // trims it.
        b.srcY = kCutLine - scrollY;
        b.dstY = kCutLine;
    } else {
        b.dstY = scrollY;
    }
    return b;
}

Block CreditsAnimation::copied() const {
    Block b = block();
    // Clip against the source, then against the destination, moving both corners together.
    auto clip = [](int& src, int& dst, int& len, int srcSize, int dstSize) {
        if (src < 0) {
            dst -= src;
            len += src;
            src = 0;
        }
        if (dst < 0) {
            // Credits 320 wide on a picture of 300 start at -10: srcX becomes 10, width 310, then
            // 300 below.
            src -= dst;
            len += dst;
            dst = 0;
        }
        len = std::min({len, srcSize - src, dstSize - dst});
        len = std::max(len, 0);
    };
    clip(b.srcX, b.dstX, b.width, creditsWidth, imageWidth);
    clip(b.srcY, b.dstY, b.height, creditsHeight, imageHeight);
    if (b.width == 0 || b.height == 0)
        b.width = b.height = 0;
    return b;
}

} // namespace about
