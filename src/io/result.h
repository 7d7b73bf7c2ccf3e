// What a step that reads or checks outside input gives back: its value, or the words that say
// what went wrong (naming the option or the file, without the program's name).
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace io {

template <typename T>
class Result {
  public:
    Result(T value) : value_(std::move(value)) {}  // NOLINT: a value is a success
    static Result failure(std::string why) {
        Result result;
        result.error_ = std::move(why);
        return result;
    }

    explicit operator bool() const { return value_.has_value(); }
    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }
    // Why there is no value; empty when there is one.
    const std::string& error() const { return error_; }

  private:
    Result() = default;
    std::optional<T> value_;
    std::string error_;
};

}  // namespace io
