/*
 * Sends every box to the one installed handler, or answers it as if closed while none is
 * installed; error reports take the same route.
 */
#include "messagebox.h"

#include <utility>

namespace {
// Built on first use, so a handler can be installed even during static initialisation.
MessageBoxHandler& handler() {
    static MessageBoxHandler h;
    return h;
}

// The mask drops the icon bits: 0x23 & 0x0F gives 0x03, hence IDCANCEL.
int closedAnswer(unsigned flags) {
    switch (flags & 0x0F) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
        return IDCANCEL;
    case MB_YESNO:
        return IDNO;
    default:
        return IDOK;
    }
}
} // namespace

int MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    if (!handler())
        return closedAnswer(flags);
    return handler()(text, caption, flags);
}

MessageBoxHandler setMessageBoxHandler(MessageBoxHandler h) {
    return std::exchange(handler(), std::move(h));
}

void showErrorReport(const std::string& text) {
    std::string shown = text;
    if (shown.empty() || shown.back() != '.')
        shown += '.';
    MessageBox(shown, ApplicationTitle, MB_OK | MB_ICONERROR);
}
