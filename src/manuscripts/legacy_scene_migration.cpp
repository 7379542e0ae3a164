// The legacy video scene migration.
#include "manuscripts/legacy_scene_migration.h"

#include <string>
#include <vector>

#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "manuscripts/package_files.h"
#include "manuscripts/package_json.h"
#include "manuscripts/scene_document.h"

namespace zarvo {

namespace {

const Json& list_or_empty(const Json* value) {
  static const Json kEmpty = Json::array();
  return value != nullptr && value->is_array() ? *value : kEmpty;
}

bool is_disabled(const Json& clip) {
  const Json* enabled = find_member(clip, "enabled");
  return enabled != nullptr && enabled->is_boolean() && !enabled->get<bool>();
}

// The asset's key text: its assetId when present (text only), else its id.
std::optional<std::string> asset_key(const Json& asset) {
  if (const Json* key = find_member(asset, "assetId")) {
    if (!key->is_string()) return std::nullopt;
    std::string text = trim_text(key->get_ref<const std::string&>());
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
  }
  auto id = text_member(asset, "id");
  if (!id || is_blank(*id)) return std::nullopt;
  return trim_text(*id);
}

std::string asset_kind(const Json& asset) {
  auto kind = text_member(asset, "kind");
  if (kind && !is_blank(*kind)) return trim_text(*kind);
  return media_kind_of(text_member(asset, "mimeType"), asset_path_text(asset));
}

}  // namespace

std::optional<Json> clip_trim_operation(const Json& clip) {
  auto asset = text_member(clip, "assetId");
  if (!asset || is_blank(*asset)) return std::nullopt;
  return Json{{"assetId", trim_text(*asset)},
              {"durationMs", member_or(clip, "durationMs", 0)},
              {"trimInMs", member_or(clip, "trimInMs", 0)},
              {"trimOutMs", member_or(clip, "trimOutMs", 0)},
              {"type", "trim"}};
}

Json clip_trim_operations(const Json& clips) {
  Json ops = Json::array();
  for (const Json& clip : list_or_empty(&clips)) {
    if (is_disabled(clip)) continue;
    if (auto op = clip_trim_operation(clip)) ops.push_back(std::move(*op));
  }
  return ops;
}

Json clip_asset_ids(const Json& clips) {
  Json ids = Json::array();
  for (const Json& clip : list_or_empty(&clips)) {
    auto asset = text_member(clip, "assetId");
    if (asset && !is_blank(*asset)) ids.push_back(trim_text(*asset));
  }
  return ids;
}

Json migrate_legacy_video_scene(std::string_view title, const Json& manifest, const Json& asset_list, const Json& scene,
                                const Json* editor_project, const Json& timeline_summary) {
  const Json initial = build_initial_scene_document(title, Json::array());
  Json doc = scene.is_object() ? scene : initial;
  std::string mode = text_member(doc, "renderMode").value_or("full");

  const Json& clips = list_or_empty(find_member(timeline_summary, "clips"));
  std::vector<std::string> ids;
  for (const Json& clip : clips) push_unique_trimmed(ids, text_member(clip, "assetId"));
  if (ids.empty() && editor_project != nullptr) {
    for (const Json& item : list_or_empty(find_member(*editor_project, "items"))) {
      auto type = text_member(item, "type");
      if (type && *type == "media") push_unique_trimmed(ids, text_member(item, "assetId"));
    }
  }
  const Json& assets = list_or_empty(find_member(asset_list, "items"));
  const Json* base = nullptr;
  for (const std::string& id : ids) {
    for (const Json& asset : assets) {
      if (asset_key(asset) == id) {
        base = &asset;
        break;
      }
    }
    if (base) break;
  }
  if (base == nullptr) {
    for (const Json& asset : assets) {
      std::string kind = asset_kind(asset);
      if (kind == "video" || kind == "image") {
        base = &asset;
        break;
      }
    }
  }
  std::optional<std::string> output;
  if (base) output = asset_path_text(*base);
  if (!output) {
    const Json* first_src = find_pointer(doc, "/scenes/0/src");
    if (first_src && first_src->is_string() && !is_blank(first_src->get_ref<const std::string&>())) {
      output = trim_text(first_src->get_ref<const std::string&>());
    }
  }
  auto fps_value = json_int64_member(doc, "fps");
  int64_t fps = fps_value && *fps_value > 0 ? *fps_value : 30;
  auto frames = json_int64_member(doc, "durationInFrames");
  int64_t duration_ms = 0;
  if (frames && *frames > 0) {
    duration_ms = round_saturated(static_cast<double>(*frames) / static_cast<double>(fps) * 1000.0);
  } else {
    for (const Json& clip : clips)
      duration_ms = saturating_add(duration_ms, json_int64_member(clip, "durationMs").value_or(0));
    if (duration_ms < 0) duration_ms = 0;
  }
  Json id_list = Json::array();
  for (const std::string& id : ids) id_list.push_back(id);
  Json base_media = {{"durationMs", duration_ms},
                     {"height", member_or(doc, "height", nullptr)},
                     {"outputPath", output ? Json(*output) : Json(nullptr)},
                     {"sourceAssetIds", std::move(id_list)},
                     {"status", output ? "ready" : "missing"},
                     {"updatedAt", member_or(manifest, "updatedAt", package_clock_ms())},
                     {"width", member_or(doc, "width", nullptr)}};

  Json operations = clip_trim_operations(clips);
  Json concat = clip_asset_ids(clips);
  if (concat.size() >= 2) operations.push_back(Json{{"assetIds", std::move(concat)}, {"type", "concat"}});
  const char* summary = !operations.empty() ? "Migrated from legacy timeline clip order."
                        : editor_project != nullptr
                            ? "Migrated from legacy editor project without explicit clip operations."
                            : "Migrated from legacy package without explicit clip operations.";
  Json recipe = {{"artifacts", Json::array()},
                 {"derivedAt", package_clock_ms()},
                 {"migratedFromLegacy", true},
                 {"operations", std::move(operations)},
                 {"previousRender", member_or(doc, "render", nullptr)},
                 {"source", editor_project != nullptr ? "editor_or_timeline" : "timeline"},
                 {"summary", summary}};

  doc["version"] = 2;
  auto add_default = [&](const char* key, Json value) {
    if (!doc.contains(key)) doc[key] = std::move(value);
  };
  add_default("title", std::string(title));
  add_default("entryCompositionId", member_or(initial, "entryCompositionId", "ZarvoVideoMotion"));
  add_default("width", member_or(initial, "width", 1080));
  add_default("height", member_or(initial, "height", 1920));
  add_default("fps", member_or(initial, "fps", 30));
  add_default("durationInFrames", member_or(initial, "durationInFrames", 90));
  add_default("backgroundColor", member_or(initial, "backgroundColor", "#05070b"));
  add_default("renderMode", "full");
  add_default("scenes", member_or(initial, "scenes", Json::array()));
  add_default("transitions", Json::array());
  add_default("sceneItemTransforms", Json::object());
  add_default("render", default_render_settings(title, mode));

  if (doc.contains("baseMedia")) {
    Json& stored = doc["baseMedia"];
    if (stored.is_object()) {
      if (!stored.contains("width")) stored["width"] = member_or(doc, "width", nullptr);
      if (!stored.contains("height")) stored["height"] = member_or(doc, "height", nullptr);
    }
  } else {
    doc["baseMedia"] = std::move(base_media);
  }
  if (!doc.contains("ffmpegRecipe")) doc["ffmpegRecipe"] = std::move(recipe);
  fill_scene_source_from_base_media(doc);
  return doc;
}

}  // namespace zarvo
