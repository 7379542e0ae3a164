// The device's cache of the official account's API keys ("zarvo_auth_api_keys_json")
// and the key the session uses. The service names a key only by its id, prefix
// and last four characters; its full text reaches the device once, in the reply
// that issues it, so the cache carries that text across list refreshes. Every
// operation here works on a settings copy the caller owns and later commits.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

inline constexpr const char* kDefaultApiKeyName = "Default API Key";

// The issued key's record (id, name, key_prefix, key_last4, is_active,
// created_at, last_used_at) from a reply's payload member "api_key", else
// "apiKey"; none when the payload has neither.
std::optional<Json> normalize_api_key_record(const Json& reply);
// The full text of a key in a reply to a key-issuing request, trimmed: the
// payload's "key", "api_key", "api_key.key" or "apiKey.key" (a plain string
// "apiKey" is not a key text).
std::optional<std::string> api_key_from_reply(const Json& reply);
// A listed key with the full text the cache holds for the same key.
Json merge_cached_api_key(const Json& item, const std::vector<Json>& cached);
// Records one key entry in the copy's cache: it replaces the first entry of
// the same key (keeping that entry's full text) or goes first. No entry:
// the cache is left untouched.
void parse_official_api_keys(Json& settings, const std::optional<Json>& entry);

// Lists the keys from the service with the credentials of `settings`, a copy
// the caller commits: the keys (each with the full text the cache knew), and
// the copy's cache replaced by them. A reply outside 2xx fails with the
// service's message and leaves the cache as it was.
Result<std::vector<Json>> fetch_official_api_keys(Json& settings);

// Gives the session in `settings` a key whose full text is known: its own,
// else the cache's current key, else the account's default key (issuing one
// when the device knows no key at all). None when no such key can be had; an
// error when a request fails. The caller commits `settings`.
Result<std::optional<std::string>> ensure_official_api_key(Json& settings);

}  // namespace zarvo
