// Timing knobs a test sets in the environment of the program it starts
// (shorter budgets, longer delays), read the same way everywhere.
#pragma once

#include <chrono>
#include <optional>

namespace zarvo {

// The positive whole number of milliseconds the variable `name` holds; none
// when it is unset, empty, not a number or not above 0.
std::optional<std::chrono::milliseconds> milliseconds_from_environment(const char* name);

}  // namespace zarvo
