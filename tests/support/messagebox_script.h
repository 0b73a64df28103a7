#pragma once
// Stands in for the user at every message box: records what the program asked and gives the
// answers queued beforehand. A box with no queued answer is answered as if it were closed.
#include "gui/messagebox.h"

#include <deque>
#include <string>
#include <utility>
#include <vector>

struct AskedBox {
    std::string text;
    std::string caption;
    unsigned flags;
};

class MessageBoxScript {
public:
    MessageBoxScript() {
        m_previous = setMessageBoxHandler(
            [this](const std::string& text, const std::string& caption, unsigned flags) {
                asked.push_back({text, caption, flags});
                if (onAsk)
                    onAsk(asked.back());
                if (m_answers.empty())
                    return closedAnswer(flags);
                const int a = m_answers.front();
                m_answers.pop_front();
                return a;
            });
    }
    ~MessageBoxScript() { setMessageBoxHandler(std::move(m_previous)); }
    MessageBoxScript(const MessageBoxScript&) = delete;
    MessageBoxScript& operator=(const MessageBoxScript&) = delete;

    // Queues the answer to the next box asked.
    MessageBoxScript& Answer(int id) {
        m_answers.push_back(id);
        return *this;
    }
    size_t Pending() const { return m_answers.size(); }

    std::vector<AskedBox> asked;
    // Called while a box is up, before it is answered (to look at the program's state then).
    std::function<void(const AskedBox&)> onAsk;

private:
    static int closedAnswer(unsigned flags) {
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

    MessageBoxHandler m_previous;
    std::deque<int> m_answers;
};
