// The model configuration mirror between the flat settings and the document
// of "model-config.json". Every pass through it keeps only the official model
// source and binds every route that is not "disabled" to it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "json/json_write.h"

namespace zarvo {

// The array in "ai_sources_json"; empty when missing, blank, invalid or no array.
std::vector<Json> read_ai_sources(const Json& settings);
// The route's "model" (or "modelName" when "model" is absent), trimmed.
std::optional<std::string> route_model_in_routes(const Json& routes, std::string_view route);
// {mode, sourceId, model}: "official" with a source id, "inherit" without.
Json build_model_route(const std::string& source_id, const std::string& model);
// Every object route not "disabled" becomes official on the official source.
void force_official_routes(Json& routes);
// The built-in official source entry (no key member).
Json official_source_entry(const Json& settings, const std::string& model);
std::string voice_clone_model_for(const std::string& tts_model, const std::string& current_clone_model);
void sync_voice_routes(Json& routes, const Json& settings, bool prefer_routes);

// The "model-config.json" document for these settings.
Json model_config_from_settings(const Json& settings);
// Writes the document back into the settings (an object), in place.
void apply_model_config_to_settings(const Json& document, Json& settings);
// Both directions on the same settings: the normalised form.
void normalize_model_settings(Json& settings);

}  // namespace zarvo
