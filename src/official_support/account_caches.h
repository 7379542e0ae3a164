// The signed-in account's data kept in the settings as compact JSON text
// (points, official models, pricing, usage records, API keys, orders): the
// readers that treat a damaged cache as empty, the writers, the points record
// and account summary derived from the session, the newest-first order of
// usage records, and the two events that tell the front end the account's
// data or session changed. Nothing here locks or saves: callers work on
// their copy of the settings and commit it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_write.h"

namespace zarvo {

// The member's text trimmed, when the value is an object and the member is a
// non-blank string.
std::optional<std::string> json_text_member(const Json& value, std::string_view key);
// The setting's text parsed as exactly one JSON array; empty otherwise.
std::vector<Json> read_json_list_setting(const Json& settings, std::string_view key);
std::vector<Json> read_cached_official_models(const Json& settings);
// The setting's text parsed as one JSON object; none for anything else.
std::optional<Json> read_cached_points(const Json& settings);
std::optional<Json> read_cached_pricing(const Json& settings);
// Compact JSON text of the list / value under the key ("[]" / "null" when it
// cannot be written); nothing happens when the settings are no object.
void put_json_list_text(Json& settings, std::string_view key, const std::vector<Json>& list);
void put_json_value_text(Json& settings, std::string_view key, const Json& value);

// The points record derived from the session user's balance (100 points per
// yuan), for when no points are cached.
Json session_points_record(const Json& settings);
// The account summary from local data; `cached_models` counts only by size.
Json build_official_account_summary(const Json& settings, const std::vector<Json>& cached_models);

// "zarvo-auth:data-updated" with the payload.
void emit_zarvo_auth_data_updated(const Json& payload);
// "zarvo-auth:session-updated" with {"session": the session or null}.
void emit_session_updated(const std::optional<Json>& session);

// Usage records newest first ("createdAt", an unreadable time counts as 0),
// equal times by descending id; for a stable sort.
bool call_record_newer_first(const Json& a, const Json& b);

}  // namespace zarvo
