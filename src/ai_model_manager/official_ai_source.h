// The built-in official model source "zarvo_official_auto" in the settings:
// rebuilt from the official model list (never edited in place), always first
// in "ai_sources_json", together with the flat keys older readers use. Works
// on a settings object the caller stores; takes no lock, saves nothing.
#pragma once

#include <vector>

#include "json/json_write.h"

namespace zarvo {

inline constexpr const char* kOfficialSourceName = "Zarvo Official";
inline constexpr const char* kOfficialFallbackModel = "gpt-4.1-mini";

// "capabilities" holds "chat"; only when "capabilities" is no array, a
// "capability" of exactly "chat".
bool is_chat_capable_model(const Json& item);
// Rebuilds the official source record from `models` and writes it first into
// "ai_sources_json", with "video_endpoint", "video_api_key" and
// "zarvo_official_models_json". `make_default` (the first-run seed only) may
// also make it the default source and set the chat-family model keys.
// Settings that are no object are left alone.
void build_official_ai_source(Json& settings, const std::vector<Json>& models, bool make_default);
// Rebuilds the source from the cached model list; false (nothing written)
// when that list is empty.
bool refresh_official_source_from_cache(Json& settings);

}  // namespace zarvo
