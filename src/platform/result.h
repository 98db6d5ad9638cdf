// How an operation that can fail says so: its value, or the reason it failed (one line naming the
// file, option or size at fault), never an exception. Every layer may use it.
#pragma once

#include <string>
#include <utility>

namespace kombalt {

// The reason of a failed operation; a Result of any type can be made from it.
struct Failure {
  std::string reason;
};

inline Failure failure(std::string reason) {
  return {std::move(reason)};
}

template <class T = void>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  Result(Failure f) : reason_(std::move(f.reason)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  // A failed result's value is T's default.
  const T& value() const { return value_; }
  T& value() { return value_; }
  const std::string& reason() const { return reason_; }  // empty where it succeeded

 private:
  T value_{};
  std::string reason_;
  bool failed_ = false;
};

// An operation with nothing to hand back but whether it worked: Result<>.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure f) : reason_(std::move(f.reason)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
  bool failed_ = false;
};

}  // namespace kombalt
