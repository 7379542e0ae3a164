// Result<T>: the value of an operation or the text of its failure.
// Expected failures travel as values; exceptions are reserved for bugs and are
// turned into error texts at task boundaries (see task_boundary.h).
#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace zarvo {

// What kind of failure an Error is, for callers that must tell failures apart
// without reading their texts (the texts themselves stay as they are).
enum class ErrorKind {
  General,
  Cancelled,       // the user or a shutdown stopped the work
  NotFound,        // the thing asked for does not exist
  Refused,         // the request is outside what the caller may reach
  UserOnly,        // only the user, in the window, approves, confirms, decides or switches on
  Busy,            // something else holds it or changed it meanwhile; a later try may pass
  InvalidInput,    // what was handed in is malformed or outside its bounds
  OutsideService,  // a service outside the process (a provider, a server, a peer) failed
  TimedOut,        // the work did not end within its time limit
  NotConfigured,   // a setting the work needs is not set: only the person can set it, no retry helps
};

// The failure half of a Result: a message text and its kind.
struct Error {
  std::string message;
  ErrorKind kind = ErrorKind::General;
};

inline Error make_error(std::string message, ErrorKind kind = ErrorKind::General) {
  return Error{std::move(message), kind};
}

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : data_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : data_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return data_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok());
    return std::get<0>(data_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(data_);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(data_));
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const std::string& error() const {
    assert(!ok());
    return std::get<1>(data_).message;
  }
  ErrorKind error_kind() const {
    assert(!ok());
    return std::get<1>(data_).kind;
  }
  Error take_error() && {
    assert(!ok());
    return std::get<1>(std::move(data_));
  }

  T value_or(T fallback) const& { return ok() ? std::get<0>(data_) : std::move(fallback); }

 private:
  std::variant<T, Error> data_;
};

// Result<void>: success carries nothing.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error.message)), kind_(error.kind), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const {
    assert(failed_);
    return error_;
  }
  ErrorKind error_kind() const {
    assert(failed_);
    return kind_;
  }
  Error take_error() && { return Error{std::move(error_), kind_}; }

 private:
  std::string error_;
  ErrorKind kind_ = ErrorKind::General;
  bool failed_ = false;
};

using Status = Result<void>;

inline Status ok_status() { return Status(); }

// Whether `result` failed with `kind`: what a caller that decides by the kind
// of a failure asks, never its text.
template <class T>
bool failed_with(const Result<T>& result, ErrorKind kind) {
  return !result.ok() && result.error_kind() == kind;
}

}  // namespace zarvo

// Propagates the failure of an expression returning Result<...>.
#define ZARVO_TRY_STATUS(expr) \
  do { \
    auto zarvo_try_result_ = (expr); \
    if (!zarvo_try_result_.ok()) return std::move(zarvo_try_result_).take_error(); \
  } while (0)

#define ZARVO_CONCAT_INNER(a, b) a##b
#define ZARVO_CONCAT(a, b) ZARVO_CONCAT_INNER(a, b)
// Binds the value of a Result expression to `lhs`, or returns its failure.
#define ZARVO_TRY_ASSIGN(lhs, expr) ZARVO_TRY_ASSIGN_IMPL(ZARVO_CONCAT(zarvo_try_, __LINE__), lhs, expr)
#define ZARVO_TRY_ASSIGN_IMPL(tmp, lhs, expr) \
  auto tmp = (expr); \
  if (!tmp.ok()) return std::move(tmp).take_error(); \
  lhs = std::move(tmp).value()
