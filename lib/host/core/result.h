// How the host and its tools say that something could not be done: the value asked for, or a Failure
// with the reason in words ("cannot create x.wav: Permission denied"), for the caller to pass on
// with its own heading. One shape for every open, write, parse and check, so that no caller has to
// know which of several conventions a function follows.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace host {

struct Failure {
    std::string reason;
};

// What a step without a value of its own gives on success.
struct Done {};

// E is what a failure carries: the reason in words, or a richer account where the caller needs more
// (the byte a check stopped at, the exit status a refusal ends the run with).
template <typename T = Done, typename E = Failure>
class [[nodiscard]] Result {
  public:
    Result() requires std::is_same_v<T, Done> {}
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(E failure) : state_(std::in_place_index<1>, std::move(failure)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& operator*() { return std::get<0>(state_); }
    const T& operator*() const { return std::get<0>(state_); }
    T* operator->() { return &std::get<0>(state_); }
    const T* operator->() const { return &std::get<0>(state_); }

    // Why it failed (empty on success), for a Failure; and, only on failure, the failure as it
    // stands, to pass on.
    const std::string& reason() const requires std::is_same_v<E, Failure> {
        static const std::string none;
        return ok() ? none : std::get<1>(state_).reason;
    }
    const E& failure() const { return std::get<1>(state_); }

  private:
    std::variant<T, E> state_;
};

using Status = Result<>;

} // namespace host
