#pragma once
// Stands in for the user at every message box: records what the program asked and gives the
// answers queued beforehand. A box with no queued answer is answered as if it were closed.
#include "gui/messages.h"

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using messages::Answer;
using messages::BoxKind;

struct AskedBox {
    std::string text; // UTF-8, to compare with the texts the tests spell out
    std::string caption;
    BoxKind kind;
};

class MessageBoxScript {
public:
    MessageBoxScript() {
        m_previous = messages::setBoxHandler(
            [this](BoxKind kind, const QString& text, const QString& caption) {
                asked.push_back({text.toStdString(), caption.toStdString(), kind});
                if (onAsk)
                    onAsk(asked.back());
                if (m_answers.empty())
                    return messages::closedAnswer(kind);
                const messages::Answer a = m_answers.front();
                m_answers.pop_front();
                return a;
            });
    }
    ~MessageBoxScript() { messages::setBoxHandler(std::move(m_previous)); }
    MessageBoxScript(const MessageBoxScript&) = delete;
    MessageBoxScript& operator=(const MessageBoxScript&) = delete;

    // Queues the answer to the next box asked.
    MessageBoxScript& Answer(messages::Answer answer) {
        m_answers.push_back(answer);
        return *this;
    }
    size_t Pending() const { return m_answers.size(); }

    std::vector<AskedBox> asked;
    // Called while a box is up, before it is answered (to look at the program's state then).
    std::function<void(const AskedBox&)> onAsk;

private:
    messages::BoxHandler m_previous;
    std::deque<messages::Answer> m_answers;
};
