#pragma once
// The one way this program puts a second thread to work. Passes that touch every question of a
// level or of the database and are long enough to be waited for are split in two and run at once:
// the sort of a long list by the user's collation (the window's sorted list), the find over every
// level, the similar pairs beside the checker's pass (their words and lists in four parts, two
// runs of two), and the tool's output made in pieces (inorder); and, beside the program, the
// dictionary's opening while a database is read and its words collected beside the checks
// (pravopis), an import's input read while its rows are taken and their checks made (rowpipe,
// importer) and a workbook's sheet inflated ahead of its XML's scanning (xmlstream), and the
// closing of a database file that a save has replaced (heldfile). Each stays only while a
// measurement shows it takes a tenth or more off what the user waits for. It sits on the lowest
// floor so that every floor can use it. Each piece writes only what is its own, and the result does
// not depend on which thread ends first; where no thread can be started, the work runs on the
// caller's thread, with the same result.
#include <exception>
#include <functional>
#include <system_error>
#include <thread>
#include <utility>

// Work started on a thread of its own, when one can be started (and none for no work). join()
// waits for it to end and passes on its exception; the destructor waits too.
class SecondThread {
public:
    explicit SecondThread(std::function<void()> work) : m_work(std::move(work)) {
        if (!m_work)
            return;
        try {
            m_thread = std::thread([this] {
                try {
                    m_work();
                } catch (...) {
                    m_failed = std::current_exception();
                }
            });
        } catch (const std::system_error&) {
        }
    }
    ~SecondThread() {
        if (m_thread.joinable())
            m_thread.join();
    }
    SecondThread(const SecondThread&) = delete;
    SecondThread& operator=(const SecondThread&) = delete;

    // False when no thread was started: the work has not run.
    bool running() const { return m_thread.joinable(); }
    void join() {
        if (m_thread.joinable())
            m_thread.join();
        if (m_failed)
            std::rethrow_exception(std::exchange(m_failed, nullptr));
    }

private:
    std::function<void()> m_work;
    std::exception_ptr m_failed;
    std::thread m_thread;
};

// Runs other on a second thread and own on this one, and returns when both have ended. An
// exception of either reaches the caller (other's first) once both have ended. When the work is
// too little to be worth a thread (worthIt false), or no thread can be started, both run here, one
// after the other.
template <class Other, class Own> void runBoth(bool worthIt, Other&& other, Own&& own) {
    if (!worthIt) {
        other();
        own();
        return;
    }
    SecondThread second([&other] { other(); });
    if (!second.running())
        other();
    std::exception_ptr ownFailed;
    try {
        own();
    } catch (...) {
        ownFailed = std::current_exception();
    }
    second.join();
    if (ownFailed)
        std::rethrow_exception(ownFailed);
}
