// Seeding and repairing the model routes from the official default models.
#include "ai_model_manager/official_default_models.h"

#include <algorithm>
#include <array>
#include <set>

#include "ai_model_manager/model_config.h"
#include "ai_model_manager/model_route_table.h"
#include "ai_model_manager/official_ai_source.h"
#include "ai_model_manager/route_resolution.h"
#include "app_state/settings_keys.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "official_support/account_caches.h"
#include "official_support/official_session.h"

namespace zarvo {

namespace {

constexpr std::array<std::string_view, 5> kReasoningRoutes{"chat", "wander", "team", "knowledge", "torvane"};
constexpr std::array<std::string_view, 1> kEmbeddingRoutes{"embedding"};
constexpr std::array<std::string_view, 1> kTtsRoutes{"voiceTts"};
constexpr std::array<std::string_view, 1> kVisualIndexRoutes{"visualIndex"};
constexpr std::array<std::string_view, 1> kTranscriptionRoutes{"transcription"};
constexpr std::array<std::string_view, 1> kVideoAnalysisRoutes{"videoAnalysis"};
constexpr std::array<std::string_view, 1> kImageRoutes{"image"};
constexpr std::array<std::string_view, 1> kVideoRoutes{"video"};

struct SlotRoutes {
  std::string_view slot;
  std::span<const std::string_view> routes;
};

constexpr std::array<SlotRoutes, 10> kSlotRoutes{{
    {"reasoning", kReasoningRoutes},
    {"embedding", kEmbeddingRoutes},
    {"tts", kTtsRoutes},
    {"visual_index", kVisualIndexRoutes},
    {"transcription", kTranscriptionRoutes},
    {"visual_analysis", kVideoAnalysisRoutes},
    {"image_generation", kImageRoutes},
    {"video_text_to_video", kVideoRoutes},
    {"video_image_to_video", kVideoRoutes},
    {"video_reference_to_video", kVideoRoutes},
}};

Json official_route(const std::string& model) {
  return Json{{"mode", "official"}, {"sourceId", kOfficialSourceId}, {"model", model}};
}

const Json* route_entry(const Json& routes, std::string_view route) {
  if (!routes.is_object()) return nullptr;
  auto it = routes.find(route);
  return it == routes.end() ? nullptr : &*it;
}

// A default item's slot word and entry, or none when it lacks either.
struct DefaultItem {
  std::string slot;
  Json entry;
  std::string id;
};

std::optional<DefaultItem> read_default_item(const Json& item) {
  auto slot = official_default_model_slot(item);
  if (!slot) return std::nullopt;
  auto entry = normalize_official_default_model(item);
  if (!entry) return std::nullopt;
  std::string id = json_text(*entry, "id");
  return DefaultItem{std::move(*slot), std::move(*entry), std::move(id)};
}

bool source_exists(const std::vector<Json>& sources, const std::string& id) {
  for (const Json& source : sources)
    if (json_non_empty_string(source, "id") == id) return true;
  return false;
}

void set_legacy_key(Json& settings, std::string_view route, const std::string& model) {
  if (!settings.is_object()) return;
  if (auto key = legacy_model_key_for_route(route)) settings[std::string(*key)] = model;
}

void mark_defaults_initialized(Json& settings) {
  if (!settings.contains(settings_key::kAiModelDefaultsInitializedAt))
    settings[settings_key::kAiModelDefaultsInitializedAt] = now_millis_text();
}

std::vector<Json> models_with(const std::vector<Json>& models, const std::vector<Json>& extra) {
  std::vector<Json> all = models;
  all.insert(all.end(), extra.begin(), extra.end());
  return all;
}

// A store without an official source gets one from the model list when no
// default names a route (as a cached list gives one), so a turn right after
// the start finds a model; the routes wait for defaults the service names
// later. Whether the source was built.
bool build_missing_official_source(Json& settings, const std::vector<Json>& models) {
  if (models.empty() || source_exists(read_ai_sources(settings), kOfficialSourceId)) return false;
  build_official_ai_source(settings, models, false);
  normalize_model_settings(settings);
  return true;
}

// What the repair knows while it decides route by route.
struct RepairContext {
  const Json& settings;
  const std::vector<Json>& sources;
  std::optional<std::string> default_id;
  bool default_dangling = false;
  std::set<std::string> usable;
};

bool should_replace(const RepairContext& context, const Json& routes, std::string_view route) {
  if (!route_has_model(context.settings, routes, route)) return true;
  const Json* entry = route_entry(routes, route);
  std::optional<std::string> current;
  if (entry) current = first_payload_text(*entry, {"model", "modelName", "model_name"});
  if (!current) {
    auto key = legacy_model_key_for_route(route);
    if (key) current = json_non_empty_string(context.settings, *key);
  }
  if (!current) return true;
  if (context.usable.count(*current)) return false;
  const Json empty = Json::object();
  const Json& route_object = entry ? *entry : empty;
  if (json_non_empty_string(route_object, "mode") == std::string("official")) return true;
  auto source = first_payload_text(route_object, {"sourceId", "source_id"});
  if (source == std::string(kOfficialSourceId)) return true;
  if (source) return !source_exists(context.sources, *source) || context.default_dangling;
  if (context.default_id == std::string(kOfficialSourceId)) return true;
  return context.default_dangling;
}

}  // namespace

bool route_has_model(const Json& settings, const Json& routes, std::string_view route) {
  if (route_model_in_routes(routes, route)) return true;
  auto key = legacy_model_key_for_route(route);
  return key && json_non_empty_string(settings, *key).has_value();
}

bool official_route_defaults_missing(const Json& settings) {
  Json routes = read_model_routes(settings);
  for (const ModelRouteInfo& info : kModelRoutes)
    if (!route_has_model(settings, routes, info.name)) return true;
  return false;
}

std::optional<std::string> official_default_model_slot(const Json& item) {
  auto slot = first_payload_text(item, {"slot_key", "slotKey", "slot", "key"});
  if (!slot) return std::nullopt;
  std::replace(slot->begin(), slot->end(), '-', '_');
  return slot;
}

std::optional<Json> normalize_official_default_model(const Json& item) {
  const Json* model = nullptr;
  for (const char* key : {"effective_model", "effectiveModel", "primary_model", "primaryModel"}) {
    const Json* candidate = find_member(item, key);
    if (candidate && candidate->is_object()) {
      model = candidate;
      break;
    }
  }
  std::optional<std::string> id =
      model ? first_payload_text(*model, {"model_key", "modelKey", "model", "id"})
            : first_payload_text(item, {"model_key", "modelKey", "model", "model_name", "modelName", "id"});
  if (!id) return std::nullopt;
  const Json* capability_member = find_member(model ? *model : item, "capability");
  std::string capability = capability_member && capability_member->is_string()
                               ? trim_text(capability_member->get_ref<const std::string&>())
                               : std::string("chat");
  return Json{{"id", *id}, {"capability", capability}, {"capabilities", Json::array({capability})}};
}

std::span<const std::string_view> official_slot_routes(std::string_view slot) {
  for (const SlotRoutes& entry : kSlotRoutes)
    if (entry.slot == slot) return entry.routes;
  return {};
}

std::optional<std::string_view> legacy_model_key_for_route(std::string_view route) {
  for (const ModelRouteInfo& info : kModelRoutes)
    if (info.name == route) return info.legacy_key;
  return std::nullopt;
}

bool seed_official_ai_defaults(Json& settings, const std::vector<Json>& default_models,
                               const std::vector<Json>& models) {
  const bool initialized = json_non_empty_string(settings, settings_key::kAiModelDefaultsInitializedAt).has_value();
  if (initialized &&
      json_non_empty_string(settings, settings_key::kDefaultAiSourceId) == std::string(kOfficialSourceId))
    return false;
  Json routes = Json::object();
  std::vector<Json> entries;
  for (const Json& item : default_models) {
    auto read = read_default_item(item);
    if (!read) continue;
    entries.push_back(read->entry);
    for (std::string_view route : official_slot_routes(read->slot))
      routes[std::string(route)] = official_route(read->id);
  }
  if (routes.empty()) return build_missing_official_source(settings, models);

  build_official_ai_source(settings, models_with(models, entries), true);
  if (settings.is_object()) {
    settings[settings_key::kDefaultAiSourceId] = kOfficialSourceId;
    mark_defaults_initialized(settings);
    for (const auto& [route, entry] : routes.items()) set_legacy_key(settings, route, json_text(entry, "model"));
    put_json_value_text(settings, settings_key::kAiModelRoutes, routes);
  }
  normalize_model_settings(settings);
  return true;
}

bool merge_official_default_models(Json& settings, const std::vector<Json>& default_models,
                                   const std::vector<Json>& models) {
  Json routes = read_model_routes(settings);
  const std::vector<Json> sources = read_ai_sources(settings);
  RepairContext context{settings, sources, json_non_empty_string(settings, settings_key::kDefaultAiSourceId)};
  context.default_dangling =
      context.default_id && *context.default_id != kOfficialSourceId && !source_exists(sources, *context.default_id);
  for (const Json& model : models)
    if (auto id = first_payload_text(model, {"id"})) context.usable.insert(*id);

  bool changed = context.default_dangling;
  std::vector<Json> applied;
  for (const Json& item : default_models) {
    auto read = read_default_item(item);
    if (!read) continue;
    context.usable.insert(read->id);
    bool item_applied = false;
    for (std::string_view route : official_slot_routes(read->slot)) {
      if (!should_replace(context, routes, route)) continue;
      routes[std::string(route)] = official_route(read->id);
      set_legacy_key(settings, route, read->id);
      item_applied = true;
    }
    if (!item_applied) continue;
    changed = true;
    applied.push_back(read->entry);
  }
  if (!changed) return false;

  build_official_ai_source(settings, models_with(models, applied), false);
  if (settings.is_object()) {
    if (!context.default_id || context.default_dangling) settings[settings_key::kDefaultAiSourceId] = kOfficialSourceId;
    mark_defaults_initialized(settings);
    put_json_value_text(settings, settings_key::kAiModelRoutes, routes);
  }
  normalize_model_settings(settings);
  return true;
}

}  // namespace zarvo
