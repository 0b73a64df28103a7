/*
 * Moves a block up a picture and works out which part of it shows. Start puts ScrollY at the
 * bottom edge, each Tick lowers it and reports a wrap or a due rest, and Copied clips what Block
 * derives from the current ScrollY. The four sizes must be set before Start.
 */
#include "creditsanimation.h"

#include <algorithm>

namespace about {

void TCreditsAnimation::Start() {
    WaitPending = true;
    ScrollY = ImageHeight;
}

TTickResult TCreditsAnimation::Tick() {
    TTickResult r;
    ScrollY -= kRisePerTick;
    if (ScrollY < kCutLine - CreditsHeight) {
        ScrollY = ImageHeight;
        WaitPending = true;
        r.Wrapped = true;
    }
    // Clearing the flag makes the rest fire once per pass, although ScrollY stays at or above
    // RestRow until the wrap.
    if (WaitPending && RestRow() >= ScrollY) {
        WaitPending = false;
        r.RestStarts = true;
    }
    return r;
}

int TCreditsAnimation::RestRow() const {
    return (ImageHeight - CreditsHeight) / 2 + kRestBias;
}

int TCreditsAnimation::CreditsLeft() const {
    return (ImageWidth - CreditsWidth) / 2;
}

TBlock TCreditsAnimation::Block() const {
    TBlock b;
    b.Width = CreditsWidth;
    b.Height = CreditsHeight;
    b.DstX = CreditsLeft();
    if (ScrollY <= kCutLine) {
        // At ScrollY 30, source row 20 lands on row 50; Height stays full and Copied trims the
        // excess.
        b.SrcY = kCutLine - ScrollY;
        b.DstY = kCutLine;
    } else {
        b.DstY = ScrollY;
    }
    return b;
}

TBlock TCreditsAnimation::Copied() const {
    TBlock b = Block();
    // Clip against the source, then against the destination, moving both corners together.
    auto clip = [](int& src, int& dst, int& len, int srcSize, int dstSize) {
        if (src < 0) {
            dst -= src;
            len += src;
            src = 0;
        }
        if (dst < 0) {
            src -= dst;
            len += dst;
            dst = 0;
        }
        len = std::min({len, srcSize - src, dstSize - dst});
        len = std::max(len, 0);
    };
    clip(b.SrcX, b.DstX, b.Width, CreditsWidth, ImageWidth);
    clip(b.SrcY, b.DstY, b.Height, CreditsHeight, ImageHeight);
    if (b.Width == 0 || b.Height == 0)
        b.Width = b.Height = 0;
    return b;
}

} // namespace about
