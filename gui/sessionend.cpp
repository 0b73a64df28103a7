// The signals that end the program, turned into events, and the session manager's question.
#include "sessionend.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
// [0] is written by the handler, [1] read by the event loop.
int s_socket[2] = {-1, -1};
bool s_requested = false;

extern "C" void OnSignal(int signal) {
    // Only what is safe in a handler: one write, errno kept.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(s_socket[0], &byte, 1);
    errno = saved;
}

} // namespace

EndSignals::EndSignals(QObject* parent) : QObject(parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, s_socket) != 0) {
        qWarning("no socket for the signals that end the program: they end it at once");
        return;
    }
    m_notifier = new QSocketNotifier(s_socket[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &EndSignals::readSignals);
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : kSignals)
        sigaction(s, &action, nullptr);
}

EndSignals::~EndSignals() {
    for (int s : kSignals)
        signal(s, SIG_DFL);
    delete m_notifier;
    for (int& fd : s_socket) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void EndSignals::readSignals() {
    unsigned char bytes[16];
    for (;;) {
        const ssize_t n = ::read(s_socket[1], bytes, sizeof bytes);
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i) {
            s_requested = true;
            // Also during start-up, before the window is tied to the signals: a box asked then
            // (the one about unsaved changes) must not stay up, nor count as answered.
            closeModalWindows();
            emit endRequested(bytes[i]);
        }
    }
}

bool EndSignals::wasRequested() {
    return s_requested;
}

void closeModalWindows() {
    for (int guard = 0; guard < 16; ++guard) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            break;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->hide();
    }
}
