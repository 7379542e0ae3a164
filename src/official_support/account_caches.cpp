// The account caches in the settings, the derived points and summary, and
// the account events.
#include "official_support/account_caches.h"

#include "app_state/settings_keys.h"
#include "events/event_sink.h"
#include "helpers/json_members.h"
#include "helpers/record_order.h"
#include "helpers/text_paths.h"
#include "official_support/official_realm.h"
#include "official_support/official_session.h"

namespace zarvo {

namespace {

constexpr int kPointsPerYuan = 100;

std::optional<Json> read_cached_object(const Json& settings, std::string_view key) {
  auto text = json_text_member(settings, key);
  if (!text) return std::nullopt;
  auto value = parse_json_value(*text);
  if (!value || !value->is_object()) return std::nullopt;
  return value;
}

Json session_or_empty(const Json& settings) { return load_auth_session(settings).value_or(Json::object()); }

}  // namespace

std::optional<std::string> json_text_member(const Json& value, std::string_view key) {
  return json_non_empty_string(value, key);
}

std::vector<Json> read_json_list_setting(const Json& settings, std::string_view key) {
  auto text = json_text_member(settings, key);
  if (!text) return {};
  auto value = parse_json_value(*text);
  if (!value || !value->is_array()) return {};
  return value->get<std::vector<Json>>();
}

std::vector<Json> read_cached_official_models(const Json& settings) {
  return read_json_list_setting(settings, settings_key::kOfficialModels);
}

std::optional<Json> read_cached_points(const Json& settings) {
  return read_cached_object(settings, settings_key::kAuthPoints);
}

std::optional<Json> read_cached_pricing(const Json& settings) {
  return read_cached_object(settings, settings_key::kOfficialPricing);
}

void put_json_list_text(Json& settings, std::string_view key, const std::vector<Json>& list) {
  if (!settings.is_object()) return;
  settings[std::string(key)] = json_compact_text(Json(list));
}

void put_json_value_text(Json& settings, std::string_view key, const Json& value) {
  if (!settings.is_object()) return;
  settings[std::string(key)] = json_compact_text(value);
}

Json session_points_record(const Json& settings) {
  Json session = session_or_empty(settings);
  const Json* user = find_member(session, "user");
  double balance = 0.0;
  if (user && user->is_object()) {
    for (const char* key : {"pointsBalance", "points", "balance", "currentPoints", "current_points"}) {
      const Json* value = find_member(*user, key);
      if (value && value->is_number()) {
        balance = value->get<double>();
        break;
      }
    }
  }
  return Json{{"points", balance},
              {"balance", balance},
              {"currentPoints", balance},
              {"availablePoints", balance},
              {"pointsPerYuan", kPointsPerYuan},
              {"pricing", {{"points_per_yuan", kPointsPerYuan}}}};
}

Json build_official_account_summary(const Json& settings, const std::vector<Json>& cached_models) {
  Json session = session_or_empty(settings);
  Json user = member_or(session, "user", Json::object());
  if (user.is_null()) user = Json::object();
  Json display_name = find_member(user, "displayName") ? user["displayName"] : member_or(user, "name", nullptr);
  return Json{{"loggedIn", official_session_access_token(settings).has_value()},
              {"displayName", display_name},
              {"email", member_or(user, "email", nullptr)},
              {"apiKeyPresent", official_session_api_key(settings).has_value()},
              {"planName", member_or(user, "planName", "Zarvo Official")},
              {"pointsBalance", member_or(user, "pointsBalance", 0)},
              {"officialBaseUrl", resolve_official_base_url(settings)},
              {"modelCount", cached_models.size()},
              {"user", user}};
}

void emit_zarvo_auth_data_updated(const Json& payload) { emit_event("zarvo-auth:data-updated", payload); }

void emit_session_updated(const std::optional<Json>& session) {
  emit_event("zarvo-auth:session-updated", Json{{"session", session ? *session : Json(nullptr)}});
}

bool call_record_newer_first(const Json& a, const Json& b) { return compare_by_created_at_time_desc(a, b); }

}  // namespace zarvo
