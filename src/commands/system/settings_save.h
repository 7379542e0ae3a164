// "db:save-settings": merging a partial settings object into the stored
// settings, keeping the flat model keys, the default source and the routes
// consistent, saving and announcing the change.
#pragma once

#include <string>
#include <utility>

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

// The store-side step: the active space id and a copy of the new settings.
Result<std::pair<std::string, Json>> save_settings_in_store(AppState& state, const Json& payload);
// The whole channel; answers {"success": true}.
Result<Json> db_save_settings(AppState& state, const Json& payload);

}  // namespace zarvo
