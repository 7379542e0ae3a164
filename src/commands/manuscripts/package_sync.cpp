// The package update after a content save.
#include "commands/manuscripts/package_sync.h"

#include "app_state/package_folder.h"
#include "commands/manuscripts/manuscript_channel_support.h"

#include "manuscripts/richpost_pages/richpost_reflow.h"
#include "helpers/file_utils.h"
#include "helpers/json_members.h"
#include "helpers/path_lock.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "manuscripts/editor_project.h"
#include "manuscripts/package_files.h"
#include "manuscripts/package_json.h"
#include "manuscripts/package_state.h"
#include "manuscripts/richpost_themes.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

void default_key(Json& object, const char* key, Json value) {
  if (!object.contains(key)) object[key] = std::move(value);
}

Json object_or_empty(const Json* value) { return value != nullptr && value->is_object() ? *value : Json::object(); }

}  // namespace

Json editor_project_script_state(const Json& project) {
  const Json* body = find_pointer(project, "/script/body");
  const Json* approval = find_pointer(project, "/ai/scriptApproval");
  return Json{{"approval", approval ? *approval : pending_script_approval("")},
              {"body", body && body->is_string() ? *body : Json("")}};
}

Result<std::pair<Json, Json>> sync_package_after_save(AppState* state, const PackageFolder& package,
                                                      std::string_view folder_name, std::string_view content,
                                                      const Json& manifest_patch, std::string_view source) {
  const fs::path& folder = package.opened;
  auto held = lock_path(package.path / "manifest.json");
  // Read beneath the package held: a link in place of the manifest is
  // refused with its reason, never taken for the package's own.
  ZARVO_TRY_ASSIGN(std::optional<Json> stored, read_existing_held_package_json(held_package(package), "manifest.json"));
  Json manifest = stored ? std::move(*stored) : Json::object();
  std::string kind =
      json_non_empty_string(manifest, "packageKind")
          .value_or(
              json_non_empty_string(manifest, "kind").value_or(recognised_package_kind(folder).value_or("article")));
  std::string draft = json_non_empty_string(manifest, "draftType")
                          .value_or(kind == "video"   ? "video"
                                    : kind == "audio" ? "audio"
                                    : kind == "post"  ? "richpost"
                                                      : "longform");
  if (manifest.is_object()) {
    if (manifest_patch.is_object()) {
      for (const auto& [key, value] : manifest_patch.items()) {
        // A kind key that names no kind only asked for a package to be made;
        // written over the manifest it would leave the package without one.
        if ((key == "packageKind" || key == "kind") && !json_self_text(value)) continue;
        manifest[key] = value;
      }
    }
    manifest["updatedAt"] = package_clock_ms();
    std::string stem = path_file_stem_text(folder_name);
    default_key(manifest, "title", stem.empty() ? "Untitled" : stem);
    default_key(manifest, "entry", kind == "video" || kind == "audio" ? "script.md" : "content.md");
    default_key(manifest, "draftType", draft);
    default_key(manifest, "packageKind", kind);
    if (kind == "post") {
      RichpostThemeSpec theme = default_richpost_theme();
      default_key(manifest, "richpostThemeId", theme.id);
      default_key(manifest, "richpostThemeSnapshot", richpost_theme_spec_to_value(theme));
    }
  }
  const HeldFolder held_folder = held_package(package);
  ZARVO_TRY_STATUS(write_package_json_file(held_folder, "manifest.json", manifest));
  std::string entry = "content.md";
  if (auto text = text_member(manifest, "entry"); text && !is_blank(*text)) entry = *text;
  ZARVO_TRY_STATUS(write_package_file(held_folder, entry, content));

  if (kind == "video") {
    default_key(manifest, "videoEngine", "ai-remotion");
    Json& video_ai = manifest["videoAi"];
    if (!video_ai.is_object()) video_ai = Json::object();
    for (const char* key : {"brief", "lastBriefUpdateAt", "lastBriefUpdateSource"}) default_key(video_ai, key, nullptr);
    Json& approval = video_ai["scriptApproval"];
    if (!approval.is_object()) approval = Json::object();
    approval["status"] = "pending";
    approval["lastScriptUpdateAt"] = package_clock_ms();
    approval["lastScriptUpdateSource"] = is_blank(source) ? Json(nullptr) : Json(std::string(source));
    approval["confirmedAt"] = nullptr;
    ZARVO_TRY_STATUS(write_package_json_file(held_folder, "manifest.json", manifest));
    held.unlock();
    ZARVO_TRY_ASSIGN(Json package_state, read_manuscript_package_state(folder));
    return std::pair{named_by_package_path(std::move(package_state), package),
                     read_package_script_state(folder, manifest)};
  }
  held.unlock();
  if (kind == "audio") {
    ZARVO_TRY_ASSIGN(Json project, load_editor_project(held_folder, true));
    if (!project.is_object()) return Error{"Editor project must be an object"};
    {
      auto project_held = lock_path(package.path / "editor.project.json");
      Json script = object_or_empty(find_member(project, "script"));
      script["body"] = std::string(content);
      project["script"] = std::move(script);
      Json ai = object_or_empty(find_member(project, "ai"));
      default_key(ai, "motionPrompt", std::string(kAudioMotionPrompt));
      ai["lastEditBrief"] = nullptr;
      ai["lastMotionBrief"] = nullptr;
      Json approval = object_or_empty(find_member(ai, "scriptApproval"));
      approval["status"] = "pending";
      approval["lastScriptUpdateAt"] = package_clock_ms();
      approval["lastScriptUpdateSource"] = std::string(source);
      approval["confirmedAt"] = nullptr;
      ai["scriptApproval"] = std::move(approval);
      project["ai"] = std::move(ai);
      ZARVO_TRY_STATUS(write_package_json_file(held_folder, "editor.project.json", project));
    }
    ZARVO_TRY_ASSIGN(Json package_state, read_manuscript_package_state(folder));
    return std::pair{named_by_package_path(std::move(package_state), package), editor_project_script_state(project)};
  }
  ZARVO_TRY_ASSIGN(Json package_state, reflow_package_content(state, folder, folder_name, content));
  package_state = named_by_package_path(std::move(package_state), package);
  Json script = {{"approval",
                  {{"confirmedAt", nullptr},
                   {"lastScriptUpdateAt", nullptr},
                   {"lastScriptUpdateSource", std::string(source)},
                   {"status", "pending"}}},
                 {"body", std::string(content)}};
  return std::pair{std::move(package_state), std::move(script)};
}

}  // namespace zarvo
