// "db:save-settings": merging a partial settings object into the stored
// settings, keeping the flat model keys, the default source and the routes
// consistent, saving and announcing the change.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// Copies the default source's endpoint, key and model into the flat keys.
void sync_default_source_settings(Json& settings);
// The merged settings for an object payload; no effects.
Json merge_settings_payload(const Json& stored, const Json& payload);
bool payload_touches_visual_index(const Json& payload);
// Refuses payloads that are no object, that nest deeper than the stored
// settings can be read back, or that point credentials or reports at an
// address other than https (or loopback http).
Status check_settings_payload(const Json& payload);

// The keys of a save (its masks restored) that no part of the app knows and
// that the stored settings do not already hold with the same value.
std::vector<std::string> unknown_settings_keys(const Json& stored, const Json& restored);
// "未知的设置项：「a」、「b」，设置未保存"
std::string unknown_settings_text(const std::vector<std::string>& unknown);
// Why the save (its masks restored) cannot be stored: each key whose new
// value it cannot hold, with what it holds, "；" between them, then
// "，设置未保存"; none when every value fits. A value the stored settings
// already hold passes.
std::optional<std::string> settings_value_refusal(const Json& stored, const Json& restored);

// The store-side step: the active space id and a copy of the new settings.
Result<std::pair<std::string, Json>> save_settings_in_store(AppState& state, const Json& payload);
// The whole channel; answers {"success": true}.
Result<Json> db_save_settings(AppState& state, const Json& payload);

}  // namespace zarvo
