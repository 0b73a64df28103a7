#pragma once
// What the desktop's window manager does to the program's windows, and how the program copes,
// written once for every window: the frame it draws (which Qt leaves out of a window's size), the
// hints a modal box gives it, and a modal window that it minimises whatever the hints say.
#include <QMargins>
#include <QObject>
#include <QSize>
#include <algorithm>
#include <functional>

class QWidget;

// The frame around a top-level window. Qt sizes a window without its frame, but the sizes the
// program is laid out with are outer sizes, frame included: the frame is learnt from the window
// manager once it has drawn one, and a Windows frame stands in until then (and where there is no
// window manager at all).
class WindowFrame : public QObject {
public:
    // onFound runs each time a look finds the window framed, with the frame taken before it
    // (equal to margins() when the frame did not change).
    WindowFrame(QWidget* window, std::function<void(const QMargins& before)> onFound);

    // The frame taken so far.
    const QMargins& margins() const { return m_frame; }
    int width() const { return m_frame.left() + m_frame.right(); }
    int height() const { return m_frame.top() + m_frame.bottom(); }
    // The size inside the frame of a window of this outer size.
    QSize inner(QSize outer) const {
        return {std::max(0, outer.width() - width()), std::max(0, outer.height() - height())};
    }

    // The window has been shown: the window manager frames it a moment later, and may change the
    // frame once more after that, so the frame is watched for a while.
    void look();
    // The window has been restored (or maximised): the window manager changes its frame and
    // geometry a moment after its state, so the frame is looked for a moment later.
    void lookAfterStateChange();

private:
    void check();

    QWidget* m_window;
    std::function<void(const QMargins&)> m_onFound;
    QMargins m_frame;
    int m_checksLeft = 0;
};

// Keeps a modal window on screen: the window manager may minimise it (or the window under it,
// taking it along) although it is asked for no minimise button, and a minimised modal window
// leaves the program with nothing on screen to go back to, or with a window that takes no input.
// Either one minimised brings both straight back, the modal window on top.
void keepModalOnScreen(QWidget* modal);

// Asks the window manager, through the Motif hints, for a frame with a title and no minimise or
// maximise button, and for a close button only when closable. Qt cannot say this for a box
// without a close button (it leaves the decorations to the window manager). Call when the window
// exists and is not mapped yet (in its first show event). Nothing to do off X11.
void askForPlainDialogFrame(QWidget* window, bool closable);
