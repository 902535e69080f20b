// Result<T>: the value of a fallible operation, or the text of its error.
// Nothing is thrown across a module boundary; fallible functions return one of these.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace kelvaran {

template <class E>
struct Failure {
    E error;
};

// fail("text") converts to any Result<T> (or Result<T, E> with a matching error type).
template <class E = std::string>
Failure<std::decay_t<E>> fail(E&& error) {
    return {std::forward<E>(error)};
}
inline Failure<std::string> fail(const char* error) {
    return {std::string(error)};
}

template <class T, class E = std::string>
class [[nodiscard]] Result {
  public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    template <class F>
    requires std::is_constructible_v<E, F> Result(Failure<F> failure)
        : state_(std::in_place_index<1>, std::move(failure.error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const E& error() const { return std::get<1>(state_); }
    E&& take_error() && { return std::get<1>(std::move(state_)); }

    template <class U>
    T value_or(U&& fallback) const& {
        return ok() ? value() : static_cast<T>(std::forward<U>(fallback));
    }

  private:
    std::variant<T, E> state_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
  public:
    Result() = default;
    template <class F>
    requires std::is_constructible_v<E, F> Result(Failure<F> failure)
        : error_(std::move(failure.error)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const E& error() const { return error_; }
    E&& take_error() && { return std::move(error_); }

  private:
    E error_{};
    bool failed_ = false;
};

using Status = Result<void>;

}  // namespace kelvaran
