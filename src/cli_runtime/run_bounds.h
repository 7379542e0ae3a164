// The bounds an agent command runs under, from the settings the user sets
// in the CLI view's advanced section: processes, memory and CPU time of its
// tree, the time a background run may take, and the names of the app's
// variables it gets beyond the base set (`helpers/passed_variables.h`).
// A missing, unreadable or non-positive value keeps the default.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "core/result.h"
#include "helpers/run_limits.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

struct CliRunBounds {
  RunLimits limits;
  std::chrono::seconds background_limit{2 * 60 * 60};
  std::vector<std::string> passed_variables;
};

// "后台运行时间超过上限".
inline constexpr const char* kBackgroundLimitText = "后台运行时间超过上限";

CliRunBounds cli_run_bounds_from_settings(const Json& settings);
Result<CliRunBounds> cli_run_bounds_setting(const AppState& state);
// The names of the app's variables the person passes to runs; none when the
// settings cannot be read.
std::vector<std::string> cli_passed_variable_names(const AppState& state);

}  // namespace zarvo
