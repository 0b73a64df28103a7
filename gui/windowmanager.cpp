// The frame a window manager draws, a modal window kept on screen, and the Motif hints of a box.
#include "windowmanager.h"

#include "style.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QSizeF>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace {

// How often and how long a frame is looked for: a window manager frames a window within a few
// milliseconds, but a slow machine (or one under the sanitizers) may take a second or two; after
// the first frame it may still change it once (a restored window gets its border back), so the
// frame is watched a little longer.
constexpr int kCheckPeriodMs = 20;
constexpr int kChecksForAFrame = 100;
constexpr int kChecksAfterTheFrame = 10;
// A window manager changes a window's state first and its frame and geometry right after: in
// between, everything agrees on the frame of the state left.
constexpr int kStateSettlingMs = 50;

xcb_atom_t atomNamed(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

xcb_connection_t* x11Connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The frame drawn around the window now, as Qt knows it, or none while Qt is behind the X server.
// Qt keeps the frame it read until the window's geometry changes, and it hears of a change of
// state before the new geometry that goes with it: a window just restored would still get the
// frame of the maximised window, or be resized where the maximised window was; a window just
// mapped may be framed before Qt knows, and would be placed without its frame. On X11 the frame
// counts only once Qt's agrees with the window manager's own word, _NET_FRAME_EXTENTS, and Qt
// has the window where it really is, as large as it really is.
QMargins drawnFrame(QWidget* window) {
    QWindow* handle = window->windowHandle();
    const QMargins known = handle->frameMargins();
    if (xcb_connection_t* c = x11Connection()) {
        static const xcb_atom_t extents = atomNamed(c, "_NET_FRAME_EXTENTS");
        const auto id = xcb_window_t(window->winId());
        const xcb_get_geometry_cookie_t geometryAsked = xcb_get_geometry(c, id);
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, id, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr);
        const bool told =
            reply && reply->format == 32 && xcb_get_property_value_length(reply) == 16;
        QMargins said;
        if (told) {
            const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply));
            said = QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3])); // left, right, top, bottom
        }
        std::free(reply);
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, geometryAsked, nullptr);
        QRect real;
        if (geometry) {
            xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
                c, xcb_translate_coordinates(c, id, geometry->root, 0, 0), nullptr);
            if (origin)
                real = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
            std::free(origin);
        }
        std::free(geometry);
        const qreal ratio = handle->devicePixelRatio();
        const QRect qtGeometry(QPointF(handle->position() * ratio).toPoint(),
                               (QSizeF(handle->size()) * ratio).toSize());
        if (told && (said != known || real != qtGeometry))
            return {};
    }
    return known;
}

} // namespace

WindowFrame::WindowFrame(QWidget* window, std::function<void(const QMargins& before)> onFound)
    : QObject(window), m_window(window), m_onFound(std::move(onFound)),
      m_frame(style::FrameWidth / 2, style::FrameHeight - style::FrameWidth / 2,
              style::FrameWidth / 2, style::FrameWidth / 2) {}

void WindowFrame::look() {
    const bool watching = m_checksLeft > 0;
    m_checksLeft = kChecksForAFrame;
    if (!watching)
        check();
}

void WindowFrame::lookAfterStateChange() {
    QTimer::singleShot(kStateSettlingMs, this, &WindowFrame::look);
}

void WindowFrame::check() {
    // The frame of a maximised or full-screen window is not the one it is laid out with (a
    // maximised window often loses its border), and a hidden or minimised one has none.
    const bool normal = !(m_window->windowState() &
                          (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
    if (!m_window->isVisible() || !m_window->windowHandle() || !normal) {
        m_checksLeft = 0;
        return;
    }
    const QMargins frame = drawnFrame(m_window);
    if (!frame.isNull()) {
        const QMargins before = m_frame;
        m_frame = frame;
        // Found: a later change is looked for a little longer only.
        m_checksLeft = std::min(m_checksLeft, kChecksAfterTheFrame);
        m_onFound(before);
    }
    if (--m_checksLeft > 0)
        QTimer::singleShot(kCheckPeriodMs, this, &WindowFrame::check);
    else
        m_checksLeft = 0;
}

namespace {

class ModalKeeper : public QObject {
public:
    explicit ModalKeeper(QWidget* modal) : QObject(modal), m_modal(modal) {
        modal->installEventFilter(this);
        if (QWidget* parent = modal->parentWidget()) {
            m_under = parent->window();
            m_under->installEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowStateChange && m_modal->isVisible() &&
            (static_cast<QWidget*>(watched)->windowState() & Qt::WindowMinimized))
            // After the state change has run its course: un-minimising from inside it is lost.
            QTimer::singleShot(0, this, &ModalKeeper::bringBack);
        return false;
    }

private:
    void bringBack() {
        if (!m_modal->isVisible())
            return;
        if (m_under && (m_under->windowState() & Qt::WindowMinimized))
            m_under->setWindowState(m_under->windowState() & ~Qt::WindowMinimized);
        m_modal->setWindowState(m_modal->windowState() & ~Qt::WindowMinimized);
        m_modal->show();
        m_modal->raise();
        m_modal->activateWindow();
    }

    QWidget* m_modal;
    QPointer<QWidget> m_under;
};

} // namespace

void keepModalOnScreen(QWidget* modal) {
    new ModalKeeper(modal);
}

void askForPlainDialogFrame(QWidget* window, bool closable) {
    xcb_connection_t* c = x11Connection();
    if (!c)
        return;
    // The Motif hints: which fields count, the functions the window manager may offer, the parts
    // of the frame it may draw.
    enum : uint32_t {
        HintFunctions = 1u << 0,
        HintDecorations = 1u << 1,
        FunctionMove = 1u << 2,
        FunctionClose = 1u << 5,
        DecorBorder = 1u << 1,
        DecorTitle = 1u << 3,
        DecorMenu = 1u << 4,
    };
    static const xcb_atom_t motif = atomNamed(c, "_MOTIF_WM_HINTS");
    if (motif == XCB_ATOM_NONE)
        return;
    const uint32_t hints[5] = {HintFunctions | HintDecorations,
                               FunctionMove | (closable ? FunctionClose : 0u),
                               DecorBorder | DecorTitle | (closable ? DecorMenu : 0u), 0, 0};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), motif, motif, 32,
                        5, hints);
    xcb_flush(c);
}
