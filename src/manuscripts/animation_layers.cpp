// Animation layers and motion items.
#include "manuscripts/animation_layers.h"

#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "manuscripts/package_json.h"

namespace zarvo {

namespace {

int64_t frames_to_ms(int64_t frames, int64_t fps) {
  return round_saturated(static_cast<double>(frames) * 1000.0 / static_cast<double>(fps));
}

}  // namespace

std::string clock_default_id(std::string_view kind) { return default_package_id(kind); }

Json animation_layers_from_scenes(const Json& scenes, int64_t fps, const Json& document,
                                  const DefaultIdMaker& make_id) {
  Json layers = Json::array();
  if (!scenes.is_array()) return layers;
  Json render_mode = member_or(document, "renderMode", "motion-layer");
  size_t n = 0;
  for (const Json& entry : scenes) {
    Json bindings = Json::array();
    auto clip = text_member(entry, "clipId");
    if (clip && !is_blank(*clip)) bindings.push_back(Json{{"targetId", *clip}, {"type", "clip"}});
    const std::string number = std::to_string(n + 1);
    Json layer = {
        {"bindings", std::move(bindings)},
        {"componentType", "scene-sequence"},
        {"durationMs", frames_to_ms(json_int64_member(entry, "durationInFrames").value_or(90), fps)},
        {"enabled", true},
        {"entities", member_or(entry, "entities", Json::array())},
        {"fromMs", frames_to_ms(json_int64_member(entry, "startFrame").value_or(0), fps)},
        {"name", member_or(entry, "overlayTitle", "动画层 " + number)},
        {"props",
         {{"overlayBody", member_or(entry, "overlayBody", nullptr)},
          {"overlayTitle", member_or(entry, "overlayTitle", nullptr)},
          {"overlays", member_or(entry, "overlays", Json::array())},
          {"templateId", member_or(entry, "motionPreset", "static")}}},
        {"renderMode", render_mode},
        {"trackId", "M" + number},
        {"zIndex", n},
    };
    const Json* id = find_member(entry, "id");
    layer["id"] = id ? *id : Json(make_id("animation-layer"));
    layers.push_back(std::move(layer));
    ++n;
  }
  return layers;
}

Json motion_item_from_layer(const Json& layer) {
  const Json empty = Json::object();
  const Json* props = find_member(layer, "props");
  if (props == nullptr || !props->is_object()) props = &empty;
  Json bind = nullptr;
  if (const Json* bindings = find_member(layer, "bindings"); bindings && bindings->is_array()) {
    for (const Json& b : *bindings) {
      auto type = text_member(b, "type");
      if (!type || *type != "clip") continue;
      if (auto target = text_member(b, "targetId")) bind = *target;
      break;
    }
  }
  Json overlay_title = nullptr;
  if (const Json* t = find_member(*props, "overlayTitle")) {
    overlay_title = *t;
  } else if (const Json* name = find_member(layer, "name")) {
    overlay_title = *name;
  }
  return Json{{"bindItemId", std::move(bind)},
              {"durationMs", member_or(layer, "durationMs", 2000)},
              {"enabled", member_or(layer, "enabled", true)},
              {"fromMs", member_or(layer, "fromMs", 0)},
              {"id", member_or(layer, "id", default_package_id("motion-item"))},
              {"props",
               {{"entities", member_or(layer, "entities", Json::array())},
                {"overlayBody", member_or(*props, "overlayBody", nullptr)},
                {"overlayTitle", std::move(overlay_title)},
                {"overlays", member_or(*props, "overlays", Json::array())}}},
              {"templateId", member_or(*props, "templateId", "static")},
              {"trackId", member_or(layer, "trackId", "M1")},
              {"type", "motion"}};
}

}  // namespace zarvo
