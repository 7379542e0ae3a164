// Task boundaries: work handed to another thread runs through these, so an
// escaped exception (a bug) comes back as an error text instead of ending the
// process.
#pragma once

#include <exception>
#include <string>
#include <type_traits>
#include <utility>

#include "core/result.h"

namespace zarvo {

// The text an escaped exception becomes.
std::string panic_text(std::exception_ptr error);

// Runs `fn` (returning Result<T> or Status) and turns an escaped exception into
// a failure carrying its text.
template <class Fn>
auto run_guarded(Fn&& fn) -> decltype(fn()) {
  try {
    return std::forward<Fn>(fn)();
  } catch (...) {
    return Error{panic_text(std::current_exception())};
  }
}

}  // namespace zarvo
