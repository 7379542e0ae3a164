// Listing, saving and deleting animation elements.
#include "media/animation_elements.h"

#include <sys/stat.h>

#include <system_error>

#include "app_state/workspace.h"
#include "core/atomic_file.h"
#include "core/paths.h"
#include "helpers/file_utils.h"
#include "helpers/json_members.h"
#include "helpers/request_payload.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

// An element is a layer's description: a few kilobytes, far less than this.
constexpr uint64_t kMaxAnimationElementBytes = 4ull << 20;

Json refusal(std::string_view text) { return Json{{"success", false}, {"error", text}}; }

}  // namespace

Json builtin_animation_elements() {
  Json animation{{"id", "apple-fall"},
                 {"kind", "fall-bounce"},
                 {"fromFrame", 0},
                 {"durationInFrames", 30},
                 {"params", {{"fromY", -420}, {"floorY", 760}, {"bounces", 3}, {"decay", 0.35}}}};
  Json entity{{"id", "apple"}, {"type", "shape"},   {"shape", "apple"},
              {"x", 430},      {"y", 220},          {"width", 220},
              {"height", 260}, {"fill", "#d91f26"}, {"animations", Json::array({animation})}};
  Json element{
      {"id", "builtin:apple-drop"},
      {"name", "苹果落地"},
      {"storageKey", "builtin:apple-drop"},
      {"source", "builtin"},
      {"componentType", "apple-drop"},
      {"durationMs", 1000},
      {"renderMode", "motion-layer"},
      {"props",
       {{"templateId", "static"}, {"overlayTitle", "苹果落地"}, {"overlayBody", nullptr}, {"overlays", Json::array()}}},
      {"entities", Json::array({entity})}};
  return Json::array({element});
}

Json normalize_animation_element(const Json& value) {
  auto pick = [&](const char* key, Json fallback) {
    if (value.is_object())
      if (auto it = value.find(key); it != value.end()) return *it;
    return fallback;
  };
  Json id = pick("id", nullptr);
  return Json{{"id", id},
              {"name", pick("name", "未命名元素")},
              {"storageKey", pick("storageKey", id)},
              {"source", pick("source", "workspace")},
              {"componentType", pick("componentType", "scene-sequence")},
              {"durationMs", pick("durationMs", 2000)},
              {"renderMode", pick("renderMode", "motion-layer")},
              {"props", pick("props", Json::object())},
              {"entities", pick("entities", Json::array())}};
}

Result<Json> animation_elements_list(AppState& state, const Json&) {
  Json items = builtin_animation_elements();
  // Read beneath the held root: the agent's commands write this folder, so
  // a link in its place, or at an element's name, leads to nothing read.
  ZARVO_TRY_ASSIGN(HeldFolder root, held_workspace_root(state));
  auto elements = root.folder("remotion-elements");
  if (!elements.ok()) return Json{{"success", true}, {"items", std::move(items)}};
  auto entries = elements->entries();
  if (!entries.ok()) return Json{{"success", true}, {"items", std::move(items)}};
  for (const FolderEntry& entry : *entries) {
    if (!S_ISREG(entry.info.st_mode) || fs::path(entry.name).extension() != ".json") continue;
    auto text = elements->read_file(entry.name, kMaxAnimationElementBytes);
    if (!text.ok() || !*text) continue;
    auto value = parse_json_value(**text);
    if (!value) continue;
    items.push_back(normalize_animation_element(*value));
  }
  return Json{{"success", true}, {"items", std::move(items)}};
}

namespace {

// What the element channels read: the name and layer of an element to save,
// the storage key of one to delete.
struct AnimationElementRequest {
  std::string name = "未命名动画元素";
  Json layer = Json::object();
  std::optional<std::string> storage_key;

  static constexpr std::string_view record_name = "AnimationElementRequest";
  static constexpr bool record_defaults = true;
  template <class Self = AnimationElementRequest>
  static constexpr auto record_fields() {
    return std::tuple{field("name", &Self::name), field("layer", &Self::layer),
                      field("storageKey", &Self::storage_key)};
  }
};

}  // namespace

Result<Json> animation_elements_save(AppState& state, const Json& payload) {
  // Written beneath the elements folder held: a link in its place is refused.
  ZARVO_TRY_ASSIGN(HeldFolder elements, held_workspace_folder(state, "remotion-elements"));
  const fs::path dir = elements.path();
  AnimationElementRequest request = read_lenient_payload<AnimationElementRequest>(payload);
  const std::string& name = request.name;
  const Json& layer = request.layer;
  bool has_motion = false;
  if (const Json* entities = find_member(layer, "entities"); entities && entities->is_array())
    for (const Json& entity : *entities)
      if (const Json* type = find_member(entity, "type"); type && type->is_string() && *type != "text")
        has_motion = true;
  if (!has_motion) return refusal("纯文字动画不应保存到共享动画元素库");
  std::string slug = path_to_slug(name);
  fs::path file = dir / (slug + ".json");
  auto copied = [&](const char* key, Json fallback) {
    if (layer.is_object())
      if (auto it = layer.find(key); it != layer.end()) return *it;
    return fallback;
  };
  Json element{{"id", json_non_empty_string(layer, "id").value_or(timestamped_id("animation-element"))},
               {"name", name},
               {"storageKey", slug},
               {"source", "workspace"},
               {"componentType", copied("componentType", "scene-sequence")},
               {"durationMs", copied("durationMs", 2000)},
               {"renderMode", copied("renderMode", "motion-layer")},
               {"props", copied("props", Json::object())},
               {"entities", copied("entities", Json::array())}};
  ZARVO_TRY_STATUS(elements.write_file(file.filename(), json_pretty_text(element)));
  return Json{{"success", true}, {"item", normalize_animation_element(element)}, {"path", file.string()}};
}

Result<Json> animation_elements_delete(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(HeldFolder elements, held_workspace_folder(state, "remotion-elements"));
  // The payload may be the key itself.
  std::string key =
      read_lenient_payload<AnimationElementRequest>(payload).storage_key.value_or(json_self_text(payload).value_or(""));
  if (starts_with(key, "builtin:")) return refusal("内置元素不能删除");
  const std::string file = path_to_slug(key) + ".json";
  if (!elements.entry(file)) return refusal("元素不存在");
  ZARVO_TRY_STATUS(elements.remove(file));  // a link goes as the link itself
  return Json{{"success", true}};
}

}  // namespace zarvo
