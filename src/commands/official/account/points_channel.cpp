// "zarvo-auth:points": the account's points, fetched and cached.
#include <algorithm>
#include <optional>
#include <string>

#include "app_state/settings_keys.h"
#include "commands/official/account/account_channels.h"
#include "commands/official/official_background_jobs.h"
#include "commands/official/official_records.h"
#include "commands/official/official_settings_update.h"
#include "commands/official/official_shared.h"
#include "helpers/json_members.h"
#include "helpers/time_ids.h"
#include "official_support/account_caches.h"
#include "official_support/json_integer.h"

namespace zarvo {

namespace {

constexpr int64_t kPointsFreshForMs = 60'000;

// Whether the cached points are older than a minute (or unknown) while
// somebody is signed in; without a login there is nothing to go stale.
bool cached_points_stale(const Json& settings) {
  if (!has_official_login(settings)) return false;
  std::optional<Json> cached = read_cached_points(settings);
  if (!cached) return true;
  std::optional<Json> record = normalize_points_record(*cached);
  if (!record || !record->is_object()) return true;
  // The age is the cache's own: the normalised record would stamp a cache
  // without a readable time as taken just now, and an unknown age is stale.
  const Json* refreshed = find_member(*cached, "refreshedAtMs");
  std::optional<int64_t> at = refreshed ? json_to_i64(*refreshed) : std::nullopt;
  if (!at || *at < 1) return true;
  int64_t now = std::max<int64_t>(now_millis(), 0);
  return now - *at >= kPointsFreshForMs;
}

}  // namespace

Result<Json> zarvo_auth_points(AppState& state, const Json&, std::optional<uint64_t> generation) {
  ZARVO_TRY_ASSIGN(Json as_read, read_app_settings(state));
  Json points = current_points_record(as_read);
  bool stale = cached_points_stale(as_read);
  Json settings = as_read;
  auto fetched = fetch_official_points(state, settings, generation);
  Json error = nullptr;
  if (fetched.ok()) {
    put_json_value_text(settings, settings_key::kAuthPoints, *fetched);
    points = *fetched;
  } else {
    error = fetched.error();
  }
  ZARVO_TRY_STATUS(
      apply_official_settings_update(state, as_read, settings, "official-points-query", std::nullopt, generation));
  bool success = fetched.ok() || points.is_object();
  return Json{{"success", success}, {"points", points}, {"stale", stale}, {"error", error}};
}

}  // namespace zarvo
