// The API-key operations that talk to the official service: the listing that
// keeps the full texts the device knows, and the check that gives a fresh
// session a key to call models with.
#include "commands/official/api_keys/official_api_keys.h"

#include "app_state/settings_keys.h"
#include "commands/official/official_shared.h"
#include "helpers/json_members.h"
#include "helpers/time_ids.h"
#include "official_support/account_caches.h"
#include "official_support/official_api.h"
#include "official_support/official_session.h"

namespace zarvo {

namespace {

bool is_success_status(int status) { return status >= 200 && status <= 299; }

// The session's key becomes `key`, and the official source and flat model
// settings follow it.
void use_session_key(Json& settings, const std::string& key) {
  if (std::optional<Json> session = load_auth_session(settings)) {
    set_session_api_key(*session, key);
    save_auth_session(settings, *session);
  }
  sync_official_source_settings(settings);
}

// The first cached key marked current whose full text the device holds.
std::optional<std::string> current_cached_key(const Json& settings) {
  for (const Json& entry : read_json_list_setting(settings, settings_key::kAuthApiKeys)) {
    if (json_bool_member(entry, "isCurrent") != std::optional<bool>(true)) continue;
    if (auto key = json_text_member(entry, "apiKey")) return key;
  }
  return std::nullopt;
}

bool cache_knows_some_key(const Json& settings) {
  for (const Json& entry : read_json_list_setting(settings, settings_key::kAuthApiKeys))
    if (json_text_member(entry, "apiKey")) return true;
  return false;
}

// Issues a key and records it in the cache without its full text, which only
// the session receives.
Result<std::optional<std::string>> issue_key(Json& settings, std::string_view path, std::string name) {
  ZARVO_TRY_ASSIGN(OfficialApiReply reply,
                   call_official_api_authorized(settings, "POST", path, Json{{"name", std::move(name)}}));
  std::optional<std::string> key = api_key_from_reply(reply.body);
  parse_official_api_keys(settings, normalize_api_key_record(reply.body));
  return key;
}

}  // namespace

Result<std::vector<Json>> fetch_official_api_keys(Json& settings) {
  ZARVO_TRY_ASSIGN(OfficialApiReply reply, call_official_api_authorized(settings, "GET", "/users/me/api-keys"));
  // An error reply lists nothing; it must not wipe the full texts the cache holds.
  if (!is_success_status(reply.status)) return Error{official_error_message(reply.body)};
  std::vector<Json> cached = read_json_list_setting(settings, settings_key::kAuthApiKeys);
  std::vector<Json> keys;
  for (const Json& item : extract_list_items(reply.body).value_or(std::vector<Json>{}))
    keys.push_back(merge_cached_api_key(item, cached));
  put_json_list_text(settings, settings_key::kAuthApiKeys, keys);
  return keys;
}

Result<std::optional<std::string>> ensure_official_api_key(Json& settings) {
  if (std::optional<std::string> own = official_session_api_key(settings)) return own;
  if (std::optional<std::string> current = current_cached_key(settings)) {
    use_session_key(settings, *current);
    return current;
  }
  ZARVO_TRY_ASSIGN(std::optional<std::string> key,
                   issue_key(settings, "/users/me/api-keys/ensure-default", kDefaultApiKeyName));
  if (!key) {
    // A device that holds the full text of some key the user chose not to use
    // gets no further key unasked.
    if (cache_knows_some_key(settings)) return std::optional<std::string>{};
    ZARVO_TRY_ASSIGN(key, issue_key(settings, "/users/me/api-keys", "Zarvo Desktop " + now_millis_text()));
    if (!key) return std::optional<std::string>{};
  }
  use_session_key(settings, *key);
  return key;
}

}  // namespace zarvo
