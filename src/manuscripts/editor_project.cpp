// The editor project: skeleton, assembly from package files, and load.
#include "manuscripts/editor_project.h"

#include <map>
#include <memory>
#include <set>
#include <system_error>

#include "core/paths.h"
#include "helpers/file_utils.h"
#include "helpers/folder_beneath.h"
#include "helpers/folder_files.h"
#include "helpers/json_members.h"
#include "helpers/manuscript_paths.h"
#include "helpers/path_lock.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "manuscripts/editor_tracks.h"
#include "manuscripts/package_files.h"
#include "manuscripts/package_json.h"
#include "manuscripts/richpost_held_folders.h"
#include "manuscripts/scene_document.h"
#include "manuscripts/timeline_document.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr const char* kProjectFile = "editor.project.json";
// What a stored project may weigh, as every package file a reader takes.
constexpr uint64_t kMaxProjectBytes = uint64_t{64} << 20;

Json media_item(const Json& entry, Json id, std::string track) {
  return Json{{"assetId", member_or(entry, "assetId", nullptr)},
              {"durationMs", member_or(entry, "durationMs", 3000)},
              {"enabled", member_or(entry, "enabled", true)},
              {"fromMs", member_or(entry, "startMs", 0)},
              {"id", std::move(id)},
              {"trackId", std::move(track)},
              {"trimInMs", member_or(entry, "trimInMs", 0)},
              {"trimOutMs", member_or(entry, "trimOutMs", 0)},
              {"type", "media"}};
}

Json text_like_item(const Json& entry, Json id, const char* type, const char* track, const char* text, int64_t duration,
                    const char* style_key) {
  return Json{{"durationMs", member_or(entry, "durationMs", duration)},
              {"enabled", member_or(entry, "enabled", true)},
              {"fromMs", member_or(entry, "startMs", 0)},
              {"id", std::move(id)},
              {"style", member_or(entry, style_key, Json::object())},
              {"text", member_or(entry, "name", text)},
              {"trackId", track},
              {"type", type}};
}

std::string folder_name_or_untitled(const fs::path& folder) {
  fs::path name = fs::path(folder).lexically_normal();
  while (!name.has_filename() && name.has_relative_path()) name = name.parent_path();
  std::string text = name.filename().native();
  if (text.empty() || !is_valid_utf8(text)) return "Untitled";
  return text;
}

bool is_motion(const Json& item) {
  auto type = text_member(item, "type");
  return type && *type == "motion";
}

void fill_missing(Json& object, const Json& defaults) {
  for (const auto& [key, value] : defaults.items()) {
    if (!object.contains(key)) object[key] = value;
  }
}

}  // namespace

DefaultIdMaker unique_default_ids() {
  auto given = std::make_shared<std::set<std::string>>();
  return [given](std::string_view kind) {
    std::string base = default_package_id(kind);
    std::string id = base;
    for (int n = 2; given->contains(id); ++n) id = base + "-" + std::to_string(n);
    given->insert(id);
    return id;
  };
}

Json build_default_editor_project(std::string_view title, std::string_view script, int64_t width, int64_t height,
                                  int64_t fps) {
  Json tracks = Json::array();
  int64_t order = 0;
  for (const char* id : {"V1", "A1", "S1", "T1", "M1"}) {
    tracks.push_back(Json{
        {"id", id}, {"kind", track_kind_from_id(id)}, {"name", id}, {"order", order++}, {"ui", default_track_ui()}});
  }
  Json project = {{"backgroundColor", "#05070b"},
                  {"fps", fps},
                  {"height", height},
                  {"id", default_package_id("editor-project")},
                  {"ratioPreset", width < height ? "9:16" : "16:9"},
                  {"title", std::string(title)},
                  {"width", width}};
  Json approval = {{"confirmedAt", nullptr},
                   {"lastScriptUpdateAt", package_clock_ms()},
                   {"lastScriptUpdateSource", "system"},
                   {"status", "pending"}};
  return Json{{"ai",
               {{"lastEditBrief", nullptr},
                {"lastMotionBrief", nullptr},
                {"motionPrompt", std::string(kDefaultMotionPrompt)},
                {"scriptApproval", std::move(approval)}}},
              {"animationLayers", Json::array()},
              {"assets", Json::array()},
              {"items", Json::array()},
              {"project", std::move(project)},
              {"script", {{"body", std::string(script)}}},
              {"stage", default_stage_state()},
              {"tracks", std::move(tracks)},
              {"version", 1}};
}

Json assemble_editor_project(const HeldFolder& package, std::string_view name, const DefaultIdMaker& make_id) {
  // Each file read beneath the package folder held: one that is missing, a
  // link, no JSON or too large counts as its default document.
  auto read_or = [&package](const char* file, Json fallback) {
    return read_json_beneath(package, file, kMaxProjectBytes).value_or(std::move(fallback));
  };
  Json manifest = read_or("manifest.json", Json::object());
  std::string title;
  if (auto stored = text_member(manifest, "title")) {
    title = *stored;
  } else {
    title = path_file_stem_text(name);
    if (title.empty()) title = "Untitled";
  }
  std::string script = read_held_package_entry(package, manifest).value_or("");
  Json timeline = read_or("timeline.otio.json", default_timeline_document(name));
  std::vector<Json> clips = read_timeline_contents(timeline).clips;
  Json scene = read_or("remotion.scene.json", build_initial_scene_document(title, Json(clips)));
  Json track_ui = read_or("track-ui.json", Json::object());
  Json scene_ui = read_or("scene-ui.json", default_stage_state());
  Json asset_list = read_or("assets.json", Json{{"items", Json::array()}});

  int64_t width = json_int64_member(scene, "width").value_or(1080);
  int64_t height = json_int64_member(scene, "height").value_or(1920);
  int64_t fps = json_int64_member(scene, "fps").value_or(30);
  Json project = build_default_editor_project(title, script, width, height, fps);

  Json assets = Json::array();
  if (const Json* items = find_member(asset_list, "items"); items && items->is_array()) {
    for (const Json& entry : *items) {
      bool has_id = entry.is_object() && entry.contains("assetId");
      assets.push_back(editor_asset_from_entry(entry, has_id ? std::string() : make_id("asset")));
    }
  }

  std::set<std::string> track_ids = {"M1"};
  for (const Json& clip : clips) {
    if (auto track = text_member(clip, "track")) track_ids.insert(*track);
    auto kind = text_member(clip, "assetKind");
    if (kind && *kind == "subtitle") track_ids.insert("S1");
    if (kind && *kind == "text") track_ids.insert("T1");
  }
  Json tracks = Json::array();
  int64_t order = 0;
  for (const std::string& id : track_ids) tracks.push_back(track_record_from_id(id, order++, track_ui));

  Json items = Json::array();
  for (const Json& clip : clips) {
    std::string kind = text_member(clip, "assetKind").value_or("video");
    std::string track = text_member(clip, "track").value_or("V1");
    const Json* clip_id = find_member(clip, "clipId");
    Json id = clip_id ? *clip_id : Json(make_id("item"));
    if (kind == "text") {
      items.push_back(text_like_item(clip, std::move(id), "text", "T1", "文本", 2500, "textStyle"));
    } else if (kind == "subtitle") {
      items.push_back(text_like_item(clip, std::move(id), "subtitle", "S1", "字幕", 2000, "subtitleStyle"));
    } else {
      items.push_back(media_item(clip, std::move(id), track));
    }
  }
  const Json* scenes = find_member(scene, "scenes");
  Json layers =
      animation_layers_from_scenes(scenes && scenes->is_array() ? *scenes : Json::array(), fps, scene, make_id);
  for (const Json& layer : layers) items.push_back(motion_item_from_layer(layer));

  project["assets"] = std::move(assets);
  project["tracks"] = std::move(tracks);
  project["items"] = std::move(items);
  project["animationLayers"] = std::move(layers);
  project["stage"] = stage_from_document(scene_ui);
  project["ai"] = Json{{"lastEditBrief", nullptr},
                       {"lastMotionBrief", member_or(scene, "raw", nullptr)},
                       {"motionPrompt", std::string(kDefaultMotionPrompt)},
                       {"scriptApproval",
                        {{"confirmedAt", nullptr},
                         {"lastScriptUpdateAt", package_clock_ms()},
                         {"lastScriptUpdateSource", "system"},
                         {"status", "pending"}}}};
  return project;
}

namespace {

// The stored project read beneath the package folder: none when there is
// none; a link in its place is refused with the held folder's reason.
Result<std::optional<Json>> read_stored_project(const HeldFolder& package) {
  Result<std::optional<std::string>> text = package.read_file(kProjectFile, kMaxProjectBytes);
  if (!text.ok()) {
    if (text.error_kind() == ErrorKind::Refused) return std::move(text).take_error();
    return Error{std::string(kProjectFile) + " cannot be read: " + text.error()};
  }
  if (!*text) return std::optional<Json>();
  std::optional<Json> value = parse_json_value(**text);
  if (!value) return Error{std::string(kProjectFile) + " cannot be read: not valid JSON"};
  return value;
}

// The current project and whether it differs from the stored file (or there
// is none). The package's other files are read beneath the held folder too.
Result<std::pair<Json, bool>> current_project(const HeldFolder& package, std::string_view name) {
  ZARVO_TRY_ASSIGN(std::optional<Json> stored, read_stored_project(package));
  DefaultIdMaker make_id = unique_default_ids();
  if (!stored) return std::pair{assemble_editor_project(package, name, make_id), true};
  Json value = *stored;
  if (value.is_object()) {
    Json& ai = value["ai"];
    if (!ai.is_object()) ai = Json::object();
    fill_missing(ai, Json{{"lastEditBrief", nullptr},
                          {"lastMotionBrief", nullptr},
                          {"motionPrompt", std::string(kDefaultMotionPrompt)}});
    Json& approval = ai["scriptApproval"];
    if (!approval.is_object()) approval = Json::object();
    fill_missing(approval, pending_script_approval(""));
  }
  bool has_layers = false, has_motion = false;
  if (const Json* layers = find_member(value, "animationLayers")) has_layers = layers->is_array() && !layers->empty();
  if (const Json* items = find_member(value, "items"); items && items->is_array()) {
    for (const Json& item : *items) has_motion = has_motion || is_motion(item);
  }
  if (!has_layers && !has_motion) {
    Json scene = read_json_beneath(package, "remotion.scene.json", kMaxProjectBytes).value_or(nullptr);
    const Json* scenes = find_member(scene, "scenes");
    if (scenes && scenes->is_array() && !scenes->empty()) {
      auto fps = json_int64_member(scene, "fps");
      int64_t rate = fps && *fps > 0 ? *fps : 30;
      Json layers = animation_layers_from_scenes(*scenes, rate, scene, make_id);
      if (!layers.empty()) {
        if (!value.is_object()) return Error{"Editor project must be an object"};
        value["transitions"] = member_or(scene, "transitions", Json::array());
        Json motion = Json::array();
        for (const Json& layer : layers) motion.push_back(motion_item_from_layer(layer));
        value["animationLayers"] = std::move(layers);
        Json kept = Json::array();
        if (const Json* items = find_member(value, "items"); items && items->is_array()) {
          for (const Json& item : *items) {
            if (!is_motion(item)) kept.push_back(item);
          }
        }
        for (Json& item : motion) kept.push_back(std::move(item));
        value["items"] = std::move(kept);
      }
    }
  }
  const bool changed = value != *stored;
  return std::pair{std::move(value), changed};
}

}  // namespace

Result<Json> load_editor_project(const HeldFolder& package, bool store) {
  const std::string name = folder_name_or_untitled(package.path());
  if (!store) {
    ZARVO_TRY_ASSIGN(auto current, current_project(package, name));
    return std::move(current.first);
  }
  auto held = lock_path(package.path() / kProjectFile);
  ZARVO_TRY_ASSIGN(auto current, current_project(package, name));
  if (current.second) ZARVO_TRY_STATUS(write_package_json_file(package, kProjectFile, current.first));
  return std::move(current.first);
}

Result<std::optional<Json>> read_stored_editor_project(const fs::path& package_dir) {
  ZARVO_TRY_ASSIGN(HeldFolder package, held_package_folder(package_dir));
  if (!package.entry(kProjectFile)) return std::optional<Json>();
  Result<std::optional<Json>> stored = read_stored_project(package);
  if (!stored.ok() && stored.error_kind() == ErrorKind::Refused) return std::move(stored).take_error();
  if (!stored.ok() || !*stored) return std::optional<Json>(Json::object());
  return stored;
}

Result<Json> read_editor_project(const fs::path& package_dir, std::string_view name) {
  ZARVO_TRY_ASSIGN(HeldFolder package, held_package_folder(package_dir));
  ZARVO_TRY_ASSIGN(auto current, current_project(package, name.empty() ? std::string_view("Untitled") : name));
  return std::move(current.first);
}

}  // namespace zarvo
