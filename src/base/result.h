/*
 * Result<T> holds exactly one of a T or an Error in a variant, while Result<void>, aliased Status,
 * holds only an optional Error. Callers test ok() or the bool conversion before reading. value(),
 * the -> and * operators, and error() all throw std::logic_error when the other alternative is
 * held.
 */
#pragma once
// A value or an error with a display text: the one result type of every layer.

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

namespace base {

struct Error {
  std::string text;
};

inline Error error(std::string text) { return Error{std::move(text)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  // Both constructors are implicit, so a function returning Result<T> can return a plain T, or the
  // Error from error(), directly.
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error e) : v_(std::in_place_index<1>, std::move(e)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    check();
    return std::get<0>(v_);
  }
  const T& value() const& {
    check();
    return std::get<0>(v_);
  }
  // The rvalue overload lets a caller take the value without a copy, as in std::move(r).value().
  T&& value() && {
    check();
    return std::get<0>(std::move(v_));
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const Error& error() const {
    if (ok()) throw std::logic_error("result holds a value, not an error");
    return std::get<1>(v_);
  }
  const std::string& error_text() const { return error().text; }

 private:
  void check() const {
    if (!ok()) throw std::logic_error("result holds an error: " + std::get<1>(v_).text);
  }
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error e) : e_(std::move(e)) {}

  bool ok() const { return !e_.has_value(); }
  explicit operator bool() const { return ok(); }
  const Error& error() const {
    if (ok()) throw std::logic_error("result holds no error");
    return *e_;
  }
  const std::string& error_text() const { return error().text; }

 private:
  std::optional<Error> e_;
};

using Status = Result<void>;

inline Status ok() { return {}; }

}  // namespace base
