#pragma once
// Where the credits stand on the about box and when they rest. Everything here follows from five
// integers (the picture's width and height, the credits' width and height, ScrollY) and
// WaitPending, so it is plain C++ that needs no window.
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
struct TBlock {
    int SrcX = 0;
    int SrcY = 0;
    int DstX = 0;
    int DstY = 0;
    int Width = 0;
    int Height = 0;

    bool operator==(const TBlock&) const = default;
};

// What one tick did besides rising.
struct TTickResult {
    bool Wrapped = false;    // the credits had gone and start again below the bottom edge
    bool RestStarts = false; // the credits stand at the rest position: stop rising, wait
};

struct TCreditsAnimation {
    int ImageWidth = 0;
    int ImageHeight = 0;
    int CreditsWidth = 0;
    int CreditsHeight = 0;
    int ScrollY = 0;          // y on the picture of the credits' top row
    bool WaitPending = false; // the rest is still due in this pass

    // A fresh pass: the credits just below the bottom edge, a rest due.
    void Start();

    // One tick of the rise: up, wrap when gone, and the rest test.
    TTickResult Tick();

    // The rest test holds once ScrollY is at or above this row. Integer division truncates
    // toward zero, also when the credits are taller than the picture.
    int RestRow() const;

    // The left edge of the credits on the picture (negative when they are wider).
    int CreditsLeft() const;

    // The block as it is asked for: as wide and as high as the credits, taken from below the cut
    // line once the credits have risen past it.
    TBlock Block() const;

    // The part of Block() that copies anything: inside both the credits and the picture. Width
    // or Height is 0 when nothing is copied.
    TBlock Copied() const;
};

} // namespace about
