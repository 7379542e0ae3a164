// "app:check-update": asks the update service for the newest release,
// throttled to one real check in six hours unless forced, one check at a
// time, and announces each newer version once with "app:update-available".
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app_state/app_state.h"
#include "core/lock.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

inline constexpr const char* kDefaultUpdateBaseUrl = "https://updates.zarvo.com";

struct AppUpdateState {
  std::string last_announced_version;
  std::optional<std::chrono::steady_clock::time_point> last_check_started;
  bool in_flight = false;
};
using AppUpdateCell = Guarded<AppUpdateState>;

struct UpdateCheckConfig {
  std::string base_url = kDefaultUpdateBaseUrl;
  std::string app_version = ZARVO_VERSION;
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
};

std::array<uint64_t, 4> parse_app_version(std::string_view text);
// The platform and architecture sent to the service ("linux", "x64"/"arm64"/...).
std::string update_platform();
std::string update_arch();
// The update service's base for these settings: "app_update_base_url" when it
// is an https (or loopback) address, else the maker's service.
std::string update_base_url(const Json& settings);
std::string download_page_url(const std::string& base_url);

// The check against one state cell; done with the answer object, or failed
// only when the cell's lock is broken.
Result<Json> check_app_update_with(AppUpdateCell& cell, const UpdateCheckConfig& config, bool force);
// The process-wide check the channel runs.
Result<Json> check_app_update(AppState& state, bool force);

}  // namespace zarvo
