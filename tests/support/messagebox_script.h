#pragma once
// Stands in for the user at every message box: records what the program asked and gives the
// answers queued beforehand. A box with no queued answer is answered as if it were closed.
#include "platform/messagebox.h"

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
        previous_ = platform::SetMessageBoxHandler(
            [this](const std::string& text, const std::string& caption, unsigned flags) {
                asked.push_back({text, caption, flags});
                if (onAsk)
                    onAsk(asked.back());
                if (answers_.empty())
                    return closedAnswer(flags);
                const int a = answers_.front();
                answers_.pop_front();
                return a;
            });
    }
    ~MessageBoxScript() { platform::SetMessageBoxHandler(std::move(previous_)); }
    MessageBoxScript(const MessageBoxScript&) = delete;
    MessageBoxScript& operator=(const MessageBoxScript&) = delete;

    // Queues the answer to the next box asked.
    MessageBoxScript& Answer(int id) {
        answers_.push_back(id);
        return *this;
    }
    size_t Pending() const { return answers_.size(); }

    std::vector<AskedBox> asked;
    // Called while a box is up, before it is answered (to look at the program's state then).
    std::function<void(const AskedBox&)> onAsk;

private:
    static int closedAnswer(unsigned flags) {
        switch (flags & 0x0F) {
        case platform::MB_OKCANCEL:
        case platform::MB_YESNOCANCEL:
            return platform::IDCANCEL;
        case platform::MB_YESNO:
            return platform::IDNO;
        default:
            return platform::IDOK;
        }
    }

    platform::MessageBoxHandler previous_;
    std::deque<int> answers_;
};
