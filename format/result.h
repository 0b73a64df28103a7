#pragma once
// What an operation that can fail gives back: its value, or the error that kept it from one. The
// error is a value of the operation's own area (what went wrong and what the words about it
// need: a file's name, a count, the system's error number), never a sentence: the catalogue
// (catalogue/) turns it into what the user reads, in the window and in the tool alike. Nothing
// below the window learns of a failure any other way: no failure waits to be asked for later, and
// no error number is left in errno for the caller to find.
//
// Result<void, E> is an operation that has no value to give: done, or failed with E.
#include <cassert>
#include <utility>
#include <variant>

// The error of a failed operation, so that a Result can be made from it even where the value and
// the error are of one type.
template <typename E> struct Failed { E error; };
template <typename E> Failed<std::decay_t<E>> failWith(E&& error) {
    return {std::forward<E>(error)};
}

template <typename T, typename E> class [[nodiscard]] Result {
public:
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    template <typename F>
    Result(Failed<F> failed) : m_state(std::in_place_index<1>, std::move(failed.error)) {}

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() {
        assert(ok());
        return std::get<0>(m_state);
    }
    const T& value() const {
        assert(ok());
        return std::get<0>(m_state);
    }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }

    const E& error() const {
        assert(!ok());
        return std::get<1>(m_state);
    }

private:
    std::variant<T, E> m_state;
};

template <typename E> class [[nodiscard]] Result<void, E> {
public:
    Result() = default;
    template <typename F>
    Result(Failed<F> failed) : m_error(std::move(failed.error)), m_ok(false) {}

    bool ok() const { return m_ok; }
    explicit operator bool() const { return ok(); }

    const E& error() const {
        assert(!ok());
        return m_error;
    }

private:
    E m_error{};
    bool m_ok = true;
};
