// Scene documents, render settings and transitions.
#include "manuscripts/scene_document.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "manuscripts/package_files.h"
#include "manuscripts/package_json.h"
#include "manuscripts/timeline_document.h"

namespace zarvo {

namespace {

bool kept_slug_char(uint32_t cp) {
  return cp == '-' || (cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') ||
         (cp >= 0x4E00 && cp <= 0x9FA5);
}

// The code point starting at `pos` (a stray byte stands for itself, never kept).
uint32_t code_point_at(std::string_view text, size_t pos, size_t len) {
  auto b = [&](size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  if (len == 1) return b(0) < 0x80 ? b(0) : 0xFFFD;
  if (len == 2) return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
  if (len == 3) return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
  return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
}

bool disabled(const Json& value) {
  const Json* enabled = find_member(value, "enabled");
  return enabled != nullptr && enabled->is_boolean() && !enabled->get<bool>();
}

Json scene_item(Json id, Json clip_id, Json asset_id, std::string kind, std::string src, int64_t start, int64_t frames,
                int64_t trim, Json preset, const Json& props) {
  return Json{{"assetId", std::move(asset_id)},
              {"assetKind", std::move(kind)},
              {"clipId", std::move(clip_id)},
              {"durationInFrames", frames},
              {"entities", member_or(props, "entities", Json::array())},
              {"id", std::move(id)},
              {"motionPreset", std::move(preset)},
              {"overlayBody", member_or(props, "overlayBody", nullptr)},
              {"overlayTitle", member_or(props, "overlayTitle", nullptr)},
              {"overlays", member_or(props, "overlays", Json::array())},
              {"src", std::move(src)},
              {"startFrame", start},
              {"trimInFrames", trim}};
}

}  // namespace

std::string render_output_slug(std::string_view title) {
  std::string_view text = trim_view(title);
  std::string slug;
  bool in_run = false;
  for (size_t pos = 0; pos < text.size();) {
    size_t len = text_char_length_at(text, pos);
    uint32_t cp = code_point_at(text, pos, len);
    if (kept_slug_char(cp)) {
      slug.append(text.substr(pos, len));
      in_run = false;
    } else if (!in_run) {
      slug += '-';
      in_run = true;
    }
    pos += len;
  }
  size_t first = slug.find_first_not_of('-');
  if (first == std::string::npos) return "zarvo-motion";
  size_t last = slug.find_last_not_of('-');
  return slug.substr(first, last - first + 1);
}

Json default_render_settings(std::string_view title, std::string_view render_mode) {
  bool layer = render_mode == "motion-layer";
  return Json{{"codec", layer ? "prores" : "h264"},
              {"defaultOutName", render_output_slug(title)},
              {"imageFormat", layer ? "png" : "jpeg"},
              {"pixelFormat", layer ? Json("yuva444p10le") : Json(nullptr)},
              {"proResProfile", layer ? Json("4444") : Json(nullptr)}};
}

Json merge_render_settings(const Json* stored, std::string_view title, std::string_view render_mode) {
  Json result = default_render_settings(title, render_mode);
  if (stored == nullptr || !stored->is_object()) return result;
  for (const char* key : {"codec", "imageFormat", "pixelFormat", "proResProfile", "sampleRate", "outputPath",
                          "renderedAt", "durationInFrames", "renderMode", "compositionId"}) {
    if (const Json* value = find_member(*stored, key)) result[key] = *value;
  }
  result["renderMode"] = std::string(render_mode);
  return result;
}

Json build_initial_scene_document(std::string_view title, const Json& clips) {
  int64_t total = 0;
  if (clips.is_array()) {
    for (const Json& clip : clips) {
      if (disabled(clip)) continue;
      auto d = json_int64_member(clip, "durationMs");
      int64_t frames = 90;
      if (d && *d > 0) {
        double f = static_cast<double>(*d) / 1000.0 * 30.0;
        f = std::round(f);
        if (f < 24) f = 24;
        frames = round_saturated(f);
      }
      total = saturating_add(total, frames);
    }
  }
  int64_t frames = std::max<int64_t>(total, 90);
  int64_t duration_ms = round_saturated(static_cast<double>(frames) / 30.0 * 1000.0);
  Json scene = scene_item("scene-1", nullptr, nullptr, "unknown", "", 0, frames, 0, "static", Json::object());
  return Json{{"backgroundColor", "#05070b"},
              {"baseMedia",
               {{"durationMs", duration_ms},
                {"height", nullptr},
                {"outputPath", nullptr},
                {"sourceAssetIds", Json::array()},
                {"status", "missing"},
                {"updatedAt", nullptr},
                {"width", nullptr}}},
              {"durationInFrames", frames},
              {"entryCompositionId", "ZarvoVideoMotion"},
              {"ffmpegRecipe", {{"artifacts", Json::array()}, {"operations", Json::array()}, {"summary", nullptr}}},
              {"fps", 30},
              {"height", 1920},
              {"render", default_render_settings(title, "full")},
              {"renderMode", "full"},
              {"sceneItemTransforms", Json::object()},
              {"scenes", Json::array({std::move(scene)})},
              {"title", std::string(title)},
              {"transitions", Json::array()},
              {"version", 2},
              {"width", 1080}};
}

Json normalize_scene_transitions(const Json& transitions, const std::set<std::string>& clip_ids) {
  Json result = Json::array();
  if (!transitions.is_array()) return result;
  for (const Json& t : transitions) {
    std::string left = text_member(t, "leftClipId").value_or("");
    std::string right = text_member(t, "rightClipId").value_or("");
    if (is_blank(left) || is_blank(right) || clip_ids.empty() || !clip_ids.contains(left) ||
        !clip_ids.contains(right)) {
      continue;
    }
    result.push_back(Json{{"alignment", member_or(t, "alignment", nullptr)},
                          {"bezierPoints", member_or(t, "bezierPoints", nullptr)},
                          {"direction", member_or(t, "direction", nullptr)},
                          {"durationInFrames", member_or(t, "durationInFrames", 30)},
                          {"id", member_or(t, "id", default_package_id("transition"))},
                          {"leftClipId", left},
                          {"presentation", member_or(t, "presentation", "fade")},
                          {"presetId", member_or(t, "presetId", nullptr)},
                          {"properties", member_or(t, "properties", Json::object())},
                          {"rightClipId", right},
                          {"timing", member_or(t, "timing", "linear")},
                          {"trackId", member_or(t, "trackId", nullptr)},
                          {"type", member_or(t, "type", "crossfade")}});
  }
  return result;
}

Json build_editor_scene_document(const Json& project) {
  const Json empty_object = Json::object();
  const Json* p = find_member(project, "project");
  if (p == nullptr) p = &empty_object;
  int64_t width = json_int64_member(*p, "width").value_or(1080);
  int64_t height = json_int64_member(*p, "height").value_or(1920);
  int64_t fps = json_int64_member(*p, "fps").value_or(30);
  std::string title = text_member(*p, "title").value_or("Zarvo Motion");
  std::string background = text_member(*p, "backgroundColor").value_or("#05070b");

  std::string mode = "motion-layer";
  if (const Json* layers = find_member(project, "animationLayers"); layers && layers->is_array()) {
    for (const Json& layer : *layers) {
      auto m = text_member(layer, "renderMode");
      if (m && (*m == "full" || *m == "motion-layer")) {
        mode = *m;
        break;
      }
    }
  }
  auto assets = index_assets_by_id(project);
  const Json* tracks_value = find_member(project, "tracks");
  auto kinds = track_kind_index(tracks_value ? *tracks_value : Json::array());

  std::vector<const Json*> clip_items, motion_items;
  if (const Json* items = find_member(project, "items"); items && items->is_array()) {
    for (const Json& item : *items) {
      auto type = text_member(item, "type");
      if (!type || disabled(item)) continue;
      if (*type == "media") {
        std::string track = text_member(item, "trackId").value_or("V1");
        auto kind = kinds.find(track);
        if (kind == kinds.end() || kind->second == "video") clip_items.push_back(&item);
      } else if (*type == "motion") {
        motion_items.push_back(&item);
      }
    }
  }

  std::vector<Json> scenes;
  for (const Json* item : motion_items) {
    auto bind = text_member(*item, "bindItemId");
    if (bind && !is_blank(*bind)) continue;
    int64_t from = json_int64_member(*item, "fromMs").value_or(0);
    int64_t d = std::max<int64_t>(json_int64_member(*item, "durationMs").value_or(2000), 300);
    const Json props = member_or(*item, "props", Json::object());
    scenes.push_back(scene_item(member_or(*item, "id", default_package_id("scene")), nullptr, nullptr, "unknown", "",
                                ms_to_frames(from, fps), std::max<int64_t>(ms_to_frames(d, fps), 12), 0,
                                member_or(*item, "templateId", "static"), props));
  }
  for (const Json* item : clip_items) {
    std::string clip_id = text_member(*item, "id").value_or("");
    std::string asset_id = text_member(*item, "assetId").value_or("");
    std::string src, kind = "video";
    auto asset = assets.find(asset_id);
    if (asset != assets.end()) {
      src = text_member(asset->second, "src").value_or("");
      kind = text_member(asset->second, "kind").value_or("video");
    }
    if (is_blank(src) || kind == "audio") continue;
    int64_t from = json_int64_member(*item, "fromMs").value_or(0);
    int64_t clip_duration = std::max<int64_t>(json_int64_member(*item, "durationMs").value_or(3000), 500);
    const Json* bound = nullptr;
    for (const Json* motion : motion_items) {
      auto bind = text_member(*motion, "bindItemId");
      if (bind && *bind == clip_id) {
        bound = motion;
        break;
      }
    }
    int64_t d = clip_duration;
    if (bound) d = json_int64_member(*bound, "durationMs").value_or(clip_duration);
    d = std::max<int64_t>(d, 500);
    Json props = bound ? member_or(*bound, "props", Json::object()) : Json::object();
    Json id = bound && bound->contains("id") ? (*bound)["id"] : Json("scene-" + clip_id);
    scenes.push_back(scene_item(std::move(id), clip_id, asset_id, kind, src, ms_to_frames(from, fps),
                                std::max<int64_t>(ms_to_frames(d, fps), 12),
                                ms_to_frames(json_int64_member(*item, "trimInMs").value_or(0), fps),
                                bound ? member_or(*bound, "templateId", "static") : Json("static"), props));
  }
  int64_t total = 90;
  for (const Json& scene : scenes) {
    total =
        std::max(total, saturating_add(scene["startFrame"].get<int64_t>(), scene["durationInFrames"].get<int64_t>()));
  }
  std::stable_sort(scenes.begin(), scenes.end(), [](const Json& a, const Json& b) {
    return a["startFrame"].get<int64_t>() < b["startFrame"].get<int64_t>();
  });
  std::set<std::string> clip_ids;
  for (const Json& scene : scenes) {
    if (scene["clipId"].is_string()) clip_ids.insert(scene["clipId"].get<std::string>());
  }
  const Json* stage = find_member(project, "stage");
  const Json* transforms = stage ? find_member(*stage, "itemTransforms") : nullptr;
  const Json* transitions = find_member(project, "transitions");
  return Json{{"backgroundColor", background},
              {"durationInFrames", total},
              {"entryCompositionId", "ZarvoVideoMotion"},
              {"fps", fps},
              {"height", height},
              {"render", merge_render_settings(find_member(project, "render"), title, mode)},
              {"renderMode", mode},
              {"sceneItemTransforms", transforms ? *transforms : Json::object()},
              {"scenes", Json(scenes)},
              {"title", title},
              {"transitions", normalize_scene_transitions(transitions ? *transitions : Json::array(), clip_ids)},
              {"version", 1},
              {"width", width}};
}

void fill_scene_source_from_base_media(Json& document) {
  const Json* output = find_pointer(document, "/baseMedia/outputPath");
  if (output == nullptr || !output->is_string()) return;
  std::string path = trim_text(output->get_ref<const std::string&>());
  if (path.empty()) return;
  if (!document.is_object()) return;
  auto scenes = document.find("scenes");
  if (scenes == document.end() || !scenes->is_array() || scenes->empty() || !(*scenes)[0].is_object()) return;
  Json& first = (*scenes)[0];
  auto src = text_member(first, "src");
  if (src && !is_blank(*src)) return;
  first["src"] = path;
  first["assetKind"] = "video";
}

}  // namespace zarvo
