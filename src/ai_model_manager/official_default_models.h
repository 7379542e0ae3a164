// The official service's default models turned into model routes on the
// official source: the first-run seed, which sets up every route the
// defaults cover, and the repair, which fills or replaces only the routes
// whose model is missing or no longer usable and leaves the user's own
// choices alone. Works on a settings object the caller stores; takes no
// lock, saves nothing, never fails.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_write.h"

namespace zarvo {

// Whether the route has a model: its entry's "model" (else, only when
// "model" is absent, "modelName") is a non-blank text, or else its legacy
// settings key is set.
bool route_has_model(const Json& settings, const Json& routes, std::string_view route);
// True as soon as one of the 13 routes has no model.
bool official_route_defaults_missing(const Json& settings);

// The slot word of a default-model item ("-" read as "_"), or none.
std::optional<std::string> official_default_model_slot(const Json& item);
// {"id", "capability", "capabilities": [capability]} of a default-model
// item, or none when it names no model.
std::optional<Json> normalize_official_default_model(const Json& item);
// The routes a slot word serves (none for an unknown word).
std::span<const std::string_view> official_slot_routes(std::string_view slot);
// The flat settings key mirroring a route, or none for an unknown name.
std::optional<std::string_view> legacy_model_key_for_route(std::string_view route);

// The first-run seed: replaces the routes with those the defaults cover and
// makes the official source the default. False (nothing written) once the
// defaults were seeded onto the official source. When no default serves a
// route, only a missing official source is built from `models` (routes and
// default left alone, true), so a turn finds a model.
bool seed_official_ai_defaults(Json& settings, const std::vector<Json>& default_models,
                               const std::vector<Json>& models);
// The repair; answers whether anything changed (false: settings untouched).
bool merge_official_default_models(Json& settings, const std::vector<Json>& default_models,
                                   const std::vector<Json>& models);

}  // namespace zarvo
