#pragma once
// Where the credits stand on the about box and when they rest. Everything here follows from five
// integers (the picture's width and height, the credits' width and height, scrollY) and
// waitPending, so it is plain C++ that needs no window.
namespace about {

inline constexpr int kSpacerHeight = 7;   // a line that is exactly one blank
inline constexpr int kCreditsMargin = 10; // extra width of the credits: half on each side
inline constexpr int kShadowOffset = 1;   // right and down
inline constexpr int kTitleTop = 10;
inline constexpr int kCutLine = 50; // nothing of the credits is drawn above this row
inline constexpr int kRisePerTick = 2;
inline constexpr int kTickMs = 100;
inline constexpr int kRestMs = 10000;
inline constexpr int kRestBias = 25; // added to the centring term of the rest test

// A block copied from the credits onto the picture: source corner, destination corner, size.
struct Block {
    int srcX = 0;
    int srcY = 0;
    int dstX = 0;
    int dstY = 0;
    int width = 0;
    int height = 0;

    bool operator==(const Block&) const = default;
};

// What one tick did besides rising.
struct TickResult {
    bool wrapped = false;    // the credits had gone and start again below the bottom edge
    bool restStarts = false; // the credits stand at the rest position: stop rising, wait
};

struct CreditsAnimation {
    int imageWidth = 0;
    int imageHeight = 0;
    int creditsWidth = 0;
    int creditsHeight = 0;
    int scrollY = 0;          // y on the picture of the credits' top row
    bool waitPending = false; // the rest is still due in this pass

    // A fresh pass: the credits just below the bottom edge, a rest due.
    void start();

    // One tick of the rise: up, wrap when gone, and the rest test.
    TickResult tick();

    // The rest test holds once scrollY is at or above this row. Integer division truncates
    // toward zero, also when the credits are taller than the picture.
    int restRow() const;

    // The left edge of the credits on the picture (negative when they are wider).
    int creditsLeft() const;

    // The block as it is asked for: as wide and as high as the credits, taken from below the cut
    // line once the credits have risen past it.
    Block block() const;

    // The part of block() that copies anything: inside both the credits and the picture. width
    // or height is 0 when nothing is copied.
    Block copied() const;
};

} // namespace about
