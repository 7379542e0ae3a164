// The API-key records: the issued key's record and full text read from a
// service reply, and the cache's rule for telling keys apart, by which a
// listed or newly issued key keeps the full text the device learned earlier.
#include <string_view>

#include "app_state/settings_keys.h"
#include "commands/official/api_keys/official_api_keys.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "logging/redaction_registry.h"
#include "official_support/account_caches.h"
#include "official_support/official_api.h"

namespace zarvo {

namespace {

// What tells one key from another: its id, or its prefix together with its
// last four characters. The service never sends the full text in a list.
struct KeyIdentity {
  std::optional<std::string> id;
  std::optional<std::string> prefix;
  std::optional<std::string> last4;

  bool empty() const { return !id && !(prefix && last4); }
};

std::optional<std::string> first_text(const Json& value, std::string_view key, std::string_view other = {}) {
  if (auto text = json_text_member(value, key)) return text;
  if (other.empty()) return std::nullopt;
  return json_text_member(value, other);
}

// A listed item also names its members in camelCase.
KeyIdentity listed_identity(const Json& item) {
  return {first_text(item, "id"), first_text(item, "key_prefix", "keyPrefix"),
          first_text(item, "key_last4", "keyLast4")};
}

// Cached records are written by this program: snake_case only.
KeyIdentity cached_identity(const Json& entry) {
  return {first_text(entry, "id"), first_text(entry, "key_prefix"), first_text(entry, "key_last4")};
}

bool denotes_same_key(const KeyIdentity& wanted, const Json& cached) {
  if (!cached.is_object() || wanted.empty()) return false;
  KeyIdentity other = cached_identity(cached);
  if (wanted.id && other.id == wanted.id) return true;
  return wanted.prefix && wanted.last4 && other.prefix == wanted.prefix && other.last4 == wanted.last4;
}

const Json* first_member(const Json& item, std::string_view key, std::string_view other) {
  if (const Json* value = find_member(item, key)) return value;
  return find_member(item, other);
}

}  // namespace

std::optional<Json> normalize_api_key_record(const Json& reply) {
  Json payload = unwrap_response_data(reply);
  const Json* item = first_member(payload, "api_key", "apiKey");
  if (!item) return std::nullopt;
  const Json empty = Json::object();
  const Json& source = item->is_object() ? *item : empty;

  Json record = Json::object();
  const Json* id = find_member(source, "id");
  record["id"] = id && id->is_string() ? trim_text(id->get<std::string>()) : std::string{};
  record["name"] = json_text_member(source, "name").value_or(kDefaultApiKeyName);
  record["key_prefix"] = first_text(source, "key_prefix", "keyPrefix").value_or("");
  record["key_last4"] = first_text(source, "key_last4", "keyLast4").value_or("");
  const Json* active = first_member(source, "is_active", "isActive");
  record["is_active"] = active && active->is_boolean() ? active->get<bool>() : true;
  const Json* created = first_member(source, "created_at", "createdAt");
  record["created_at"] = created ? *created : Json(now_millis_text());
  const Json* used = first_member(source, "last_used_at", "lastUsedAt");
  record["last_used_at"] = used ? *used : Json(nullptr);
  return record;
}

std::optional<std::string> api_key_from_reply(const Json& reply) {
  Json payload = unwrap_response_data(reply);
  std::optional<std::string> key = json_text_member(payload, "key");
  if (!key) key = json_text_member(payload, "api_key");
  // A plain string "apiKey" is the session's member, not an issued key.
  for (std::string_view holder : {"api_key", "apiKey"}) {
    if (key) break;
    if (const Json* nested = find_member(payload, holder)) key = json_text_member(*nested, "key");
  }
  // The process now holds the key: no log line may show it.
  if (key) register_secret_value(*key);
  return key;
}

Json merge_cached_api_key(const Json& item, const std::vector<Json>& cached) {
  KeyIdentity identity = listed_identity(item);
  Json merged = item.is_object() ? item : Json::object();
  for (const Json& entry : cached) {
    if (!denotes_same_key(identity, entry)) continue;
    if (auto key = json_text_member(entry, "apiKey")) {
      merged["apiKey"] = *key;
      break;
    }
  }
  return merged;
}

void parse_official_api_keys(Json& settings, const std::optional<Json>& entry) {
  if (!entry) return;
  KeyIdentity identity = cached_identity(*entry);
  std::vector<Json> cache = read_json_list_setting(settings, settings_key::kAuthApiKeys);
  bool replaced = false;
  for (Json& cached : cache) {
    if (!denotes_same_key(identity, cached)) continue;
    Json updated = *entry;
    // The full text is learned once; a later record of the same key keeps it.
    if (const Json* known = find_member(cached, "apiKey"); known && !known->is_null()) updated["apiKey"] = *known;
    cached = std::move(updated);
    replaced = true;
    break;
  }
  if (!replaced) cache.insert(cache.begin(), *entry);
  put_json_list_text(settings, settings_key::kAuthApiKeys, cache);
}

}  // namespace zarvo
