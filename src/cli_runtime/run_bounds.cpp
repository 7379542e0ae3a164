#include "cli_runtime/run_bounds.h"

#include <algorithm>
#include <cstdlib>

#include "app_state/settings_keys.h"
#include "app_state/store_access.h"
#include "helpers/passed_variables.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace {

// A positive whole number (a JSON number or its text), else `fallback`.
uint64_t positive_setting(const Json& settings, const char* key, uint64_t fallback) {
  if (!settings.is_object()) return fallback;
  auto it = settings.find(key);
  if (it == settings.end()) return fallback;
  if (it->is_number_unsigned()) return it->get<uint64_t>() > 0 ? it->get<uint64_t>() : fallback;
  if (it->is_number_integer()) return it->get<int64_t>() > 0 ? static_cast<uint64_t>(it->get<int64_t>()) : fallback;
  if (it->is_number_float()) return it->get<double>() >= 1 ? static_cast<uint64_t>(it->get<double>()) : fallback;
  if (it->is_string()) {
    const std::string text = trim_text(it->get_ref<const std::string&>());
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    if (!text.empty() && text[0] != '-' && end && *end == '\0' && value > 0) return value;
  }
  return fallback;
}

}  // namespace

CliRunBounds cli_run_bounds_from_settings(const Json& settings) {
  CliRunBounds bounds;
  RunLimits& limits = bounds.limits;
  limits.max_processes = positive_setting(settings, settings_key::kCliRuntimeMaxProcesses, limits.max_processes);
  const uint64_t memory_mb =
      positive_setting(settings, settings_key::kCliRuntimeMaxMemoryMb, limits.max_memory_bytes >> 20);
  limits.max_memory_bytes = memory_mb > (UINT64_MAX >> 20) ? UINT64_MAX : memory_mb << 20;
  limits.max_cpu_seconds = positive_setting(settings, settings_key::kCliRuntimeMaxCpuSeconds, limits.max_cpu_seconds);
  bounds.background_limit = std::chrono::seconds(static_cast<int64_t>(
      std::min<uint64_t>(positive_setting(settings, settings_key::kCliRuntimeBackgroundLimitSeconds,
                                          static_cast<uint64_t>(bounds.background_limit.count())),
                         uint64_t{1} << 40)));
  if (settings.is_object()) {
    auto it = settings.find(settings_key::kCliRuntimePassedEnvVars);
    if (it != settings.end()) bounds.passed_variables = passed_variable_names(*it);
  }
  return bounds;
}

Result<CliRunBounds> cli_run_bounds_setting(const AppState& state) {
  return with_store(state, [](const AppStore& store) { return cli_run_bounds_from_settings(store_settings(store)); });
}

std::vector<std::string> cli_passed_variable_names(const AppState& state) {
  auto bounds = cli_run_bounds_setting(state);
  return bounds.ok() ? std::move(bounds->passed_variables) : std::vector<std::string>();
}

}  // namespace zarvo
