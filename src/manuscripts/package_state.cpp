// Reading a manuscript package's state.
#include "manuscripts/package_state.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "helpers/file_utils.h"
#include "helpers/folder_files.h"
#include "helpers/json_members.h"
#include "helpers/manuscript_paths.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "manuscripts/editor_project.h"
#include "manuscripts/editor_tracks.h"
#include "manuscripts/legacy_scene_migration.h"
#include "manuscripts/package_files.h"
#include "manuscripts/package_json.h"
#include "manuscripts/richpost_entries.h"
#include "manuscripts/richpost_held_folders.h"
#include "manuscripts/richpost_theme_files.h"
#include "manuscripts/richpost_themes.h"
#include "manuscripts/scene_document.h"
#include "manuscripts/timeline_document.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

// The folders the state looks in, each held: the package's own and the theme
// store beside the manuscripts root. A path the state names is looked at
// beneath whichever holds it, one part at a time with no link followed, so a
// link there counts as nothing there.
struct HeldPlaces {
  const fs::path& folder;
  const HeldFolder& package;
  HeldFolder themes;
};

HeldPlaces held_places(const fs::path& folder, const HeldFolder& package) {
  Result<HeldFolder> themes = held_richpost_theme_store(folder, false);
  return HeldPlaces{folder, package, themes.ok() ? std::move(themes).value() : HeldFolder()};
}

// The holder of `path` and its name beneath it; none when neither holds it.
std::optional<std::pair<const HeldFolder*, fs::path>> held_place_of(const HeldPlaces& places, const fs::path& path) {
  if (auto inner = name_beneath(places.folder, path)) return std::pair{&places.package, *inner};
  if (places.themes.held())
    if (auto inner = name_beneath(places.themes.path(), path)) return std::pair{&places.themes, *inner};
  return std::nullopt;
}

bool entry_exists(const HeldPlaces& places, const fs::path& path) {
  auto place = held_place_of(places, path);
  if (!place) return false;
  std::optional<struct stat> info = place->first->entry(place->second);
  return info && !S_ISLNK(info->st_mode);
}

Json path_if_exists(const HeldPlaces& places, const fs::path& path) {
  return entry_exists(places, path) ? Json(package_path_text(path)) : Json(nullptr);
}

Json modified_or_null(const HeldPlaces& places, const fs::path& path) {
  auto place = held_place_of(places, path);
  auto ms = place ? file_modified_ms(*place->first, place->second) : std::nullopt;
  return ms ? Json(*ms) : Json(nullptr);
}

std::string folder_name(const fs::path& folder) {
  fs::path p = folder.lexically_normal();
  // An opened folder's own name ("/proc/self/fd/<n>") names the folder it
  // leads to.
  if (p.parent_path() == "/proc/self/fd") {
    std::error_code ec;
    fs::path target = fs::read_symlink(p, ec);
    if (!ec) p = target.lexically_normal();
  }
  while (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
  std::string name = p.filename().native();
  return is_valid_utf8(name) ? name : std::string();
}

std::string default_title(const std::string& name) {
  std::string stem = path_file_stem_text(name);
  return stem.empty() ? "Untitled" : stem;
}

std::string state_package_kind(const fs::path& folder, const Json& manifest) {
  const Json* found = find_member(manifest, "packageKind");
  if (found == nullptr) found = find_member(manifest, "kind");
  if (found != nullptr && found->is_string()) return text_ascii_lower(trim_view(found->get_ref<const std::string&>()));
  return recognised_package_kind(folder).value_or("article");
}

// A package file's JSON read beneath the package folder held, no link
// followed: `fallback` when it is missing, a link, no JSON or too large.
Json held_json_or(const HeldFolder& package, const char* name, Json fallback) {
  return read_json_beneath(package, name).value_or(std::move(fallback));
}

Json summary_state(const fs::path& folder, const HeldFolder& package) {
  Json manifest = held_json_or(package, "manifest.json", Json::object());
  Json bindings = held_json_or(package, "bindings.json", default_package_bindings());
  Json view = {{"draftType", member_or(manifest, "draftType", "richpost")},
               {"entry", member_or(manifest, "entry", "content.md")},
               {"kind", member_or(manifest, "kind", "post")},
               {"packageKind", member_or(manifest, "packageKind", "post")},
               {"schemaVersion", member_or(manifest, "schemaVersion", 1)},
               {"title", member_or(manifest, "title", default_title(folder_name(folder)))},
               {"updatedAt", member_or(manifest, "updatedAt", package_clock_ms())}};
  return Json{{"assets", {{"items", Json::array()}}},
              {"bindings", std::move(bindings)},
              {"contentMapExists", false},
              {"cover", {{"assetId", nullptr}}},
              {"images", {{"items", Json::array()}}},
              {"manifest", std::move(view)},
              {"richpostPageCount", 0},
              {"richpostPagePlanExists", false},
              {"richpostPages", Json::array()},
              {"richpostTheme", nullptr},
              {"richpostThemeCatalog", nullptr},
              {"richpostThemeId", nullptr}};
}

// The 26 rich-post keys of the full form.
void add_richpost_section(Json& state, const HeldPlaces& places, const Json& manifest, const std::string& kind,
                          const Json* written_plan, const std::vector<RichpostSeenPageFile>* seen_pages) {
  const fs::path& folder = places.folder;
  const HeldFolder& package = places.package;
  const bool post = kind == "post";
  const fs::path plan_file = folder / "richpost-page-plan.json";
  const fs::path pages_dir = folder / "pages";
  const fs::path masters_dir = folder / "masters";
  const fs::path themes_index = richpost_theme_index_path(folder);
  const fs::path template_file = richpost_theme_template_path(folder);
  const bool plan_exists = entry_exists(places, plan_file);

  Json summary = nullptr;
  std::string theme_id;
  if (post) {
    RichpostThemeSpec theme = resolve_package_richpost_theme(folder, manifest);
    summary =
        Json{{"description", theme.description}, {"id", theme.id}, {"label", theme.label}, {"source", theme.source}};
    theme_id = trim_text(theme.id);
  }
  auto theme_path = [&](const fs::path& path) {
    return post && !theme_id.empty() ? path_if_exists(places, path) : Json(nullptr);
  };

  Json typography = nullptr, font_scale = nullptr, line_scale = nullptr, catalog = nullptr, masters_list = nullptr;
  Json masters = Json::array(), pages = Json::array();
  if (post) {
    typography = member_or(manifest, "richpostTypography", Json{{"fontScale", 1.0}, {"lineHeightScale", 1.0}});
    font_scale = typography.is_object() ? member_or(typography, "fontScale", 1.0) : Json(1.0);
    line_scale = typography.is_object() ? member_or(typography, "lineHeightScale", 1.0) : Json(1.0);
    catalog = richpost_theme_catalog(folder, manifest);
    if (!theme_id.empty())
      masters_list = theme_master_entries(folder, places.themes, theme_id, {"cover", "body", "ending"});
    Json read_plan;
    if (written_plan == nullptr)
      read_plan = held_json_or(package, "richpost-page-plan.json", Json{{"pages", Json::array()}});
    const Json& plan = written_plan ? *written_plan : read_plan;
    if (const Json* listed = find_member(plan, "pages"); listed && listed->is_array()) {
      size_t n = 0;
      for (const Json& page : *listed) {
        const RichpostSeenPageFile* seen =
            written_plan && seen_pages && n < seen_pages->size() && !(*seen_pages)[n].file.empty() ? &(*seen_pages)[n]
                                                                                                   : nullptr;
        if (written_plan && seen_pages && n < seen_pages->size() && (*seen_pages)[n].entry) {
          pages.push_back(*(*seen_pages)[n].entry);
        } else if (auto entry = richpost_page_entry(folder, package, n, page, seen)) {
          pages.push_back(std::move(*entry));
        }
        ++n;
      }
    }
    masters = list_package_masters(folder, package);
  }
  state["richpostPagePlanExists"] = plan_exists;
  state["richpostPagePlanFile"] = plan_exists ? Json(package_path_text(plan_file)) : Json(nullptr);
  state["richpostPagePlanUpdatedAt"] = modified_or_null(places, plan_file);
  state["richpostTheme"] = summary;
  state["richpostThemeId"] = post ? summary["id"] : Json(nullptr);
  state["richpostThemeLabel"] = post ? summary["label"] : Json(nullptr);
  state["richpostThemeDescription"] = post ? summary["description"] : Json(nullptr);
  state["richpostTypography"] = typography;
  state["richpostFontScale"] = font_scale;
  state["richpostLineHeightScale"] = line_scale;
  state["richpostThemeCatalog"] = catalog;
  state["richpostPagesDir"] = path_if_exists(places, pages_dir);
  state["richpostMastersDir"] = path_if_exists(places, masters_dir);
  state["richpostThemesFile"] = path_if_exists(places, themes_index);
  state["richpostThemesDir"] = post ? Json(package_path_text(themes_index.parent_path())) : Json(nullptr);
  state["richpostThemeTemplateFile"] = path_if_exists(places, template_file);
  state["richpostThemeRoot"] = theme_path(richpost_theme_dir(folder, theme_id));
  state["richpostThemeConfigFile"] = theme_path(richpost_theme_file_path(folder, theme_id));
  state["richpostThemeTokensFile"] = theme_path(richpost_layout_tokens_path(folder, theme_id));
  state["richpostThemeAssetsDir"] = theme_path(richpost_theme_assets_dir(folder, theme_id));
  state["richpostThemeMastersDir"] = theme_path(richpost_theme_masters_dir(folder, theme_id));
  state["richpostThemeMasters"] = masters_list;
  state["richpostMasterCount"] = masters.size();
  state["richpostMasters"] = std::move(masters);
  state["richpostPageCount"] = pages.size();
  state["richpostPages"] = std::move(pages);
}

Json video_project_state(const HeldFolder& package, const Json& manifest, const Json& assets, const Json& remotion,
                         const Json* editor_project, const Json& timeline_summary) {
  auto at = [](const Json& value, const char* pointer) {
    const Json* found = find_pointer(value, pointer);
    return found ? *found : Json(nullptr);
  };
  Json approval;
  if (const Json* stored = find_pointer(manifest, "/videoAi/scriptApproval")) {
    approval = *stored;
  } else if (const Json* project = editor_project ? find_pointer(*editor_project, "/ai/scriptApproval") : nullptr) {
    approval = *project;
  } else {
    approval = pending_script_approval("");
  }
  const Json* items = find_member(assets, "items");
  auto clip_count = json_int64_member(timeline_summary, "clipCount");
  Json base_media =
      Json{{"durationMs", 0},     {"height", nullptr},    {"outputPath", nullptr}, {"sourceAssetIds", Json::array()},
           {"status", "missing"}, {"updatedAt", nullptr}, {"width", nullptr}};
  return Json{{"assets", items && items->is_array() ? *items : Json::array()},
              {"baseMedia", member_or(remotion, "baseMedia", std::move(base_media))},
              {"brief",
               {{"content", at(manifest, "/videoAi/brief")},
                {"source", at(manifest, "/videoAi/lastBriefUpdateSource")},
                {"updatedAt", at(manifest, "/videoAi/lastBriefUpdateAt")}}},
              {"ffmpegRecipeSummary", at(remotion, "/ffmpegRecipe/summary")},
              {"legacy",
               {{"hasEditorProject", editor_project != nullptr},
                {"hasTimelineSummary", clip_count && *clip_count > 0}}},
              {"remotion", remotion},
              {"renderOutput", at(remotion, "/render/outputPath")},
              {"scriptApproval", std::move(approval)},
              {"scriptBody", read_held_package_entry(package, manifest).value_or("")}};
}

Result<Json> full_state(const fs::path& folder, const HeldFolder& package, const Json* written_plan,
                        const std::vector<RichpostSeenPageFile>* seen_pages) {
  Json manifest = held_json_or(package, "manifest.json", Json::object());
  Json assets = held_json_or(package, "assets.json", Json{{"items", Json::array()}});
  Json cover = held_json_or(package, "cover.json", Json{{"assetId", nullptr}});
  Json images = held_json_or(package, "images.json", Json{{"items", Json::array()}});
  Json bindings = held_json_or(package, "bindings.json", default_package_bindings());
  const std::string name = folder_name(folder);
  const std::string fallback_title = default_title(name);
  const std::string title = text_member(manifest, "title").value_or(fallback_title);
  const std::string kind = state_package_kind(folder, manifest);

  Json state = Json::object();
  const HeldPlaces places = held_places(folder, package);
  add_richpost_section(state, places, manifest, kind, written_plan, seen_pages);

  std::optional<Json> editor;
  if (kind == "video") {
    ZARVO_TRY_ASSIGN(editor, read_stored_editor_project(folder));
  } else if (kind == "audio") {
    // A read: the defaults of a project not stored yet stay in memory.
    ZARVO_TRY_ASSIGN(Json loaded, read_editor_project(folder, name));
    editor = std::move(loaded);
  }

  Json summary;
  if (editor) {
    summary = build_timeline_summary(*editor);
  } else if (package.entry("timeline.otio.json")) {
    TimelineContents contents =
        read_timeline_contents(held_json_or(package, "timeline.otio.json", default_timeline_document(name)));
    Json track_ui = held_json_or(package, "track-ui.json", Json::object());
    Json names = Json::array();
    for (const Json& track : contents.tracks) {
      if (auto n = text_member(track, "name")) names.push_back(*n);
    }
    summary = Json{{"clipCount", contents.clips.size()},       {"clips", Json(contents.clips)},
                   {"sourceRefs", Json(contents.source_refs)}, {"trackCount", contents.tracks.size()},
                   {"trackNames", std::move(names)},           {"trackUi", std::move(track_ui)}};
  } else {
    summary = Json{{"clipCount", 0},  {"clips", Json::array()},      {"sourceRefs", Json::array()},
                   {"trackCount", 0}, {"trackNames", Json::array()}, {"trackUi", Json::object()}};
  }

  const Json* clips = find_member(summary, "clips");
  Json fallback = editor ? build_editor_scene_document(*editor)
                         : build_initial_scene_document(title, clips && clips->is_array() ? *clips : Json::array());
  Json remotion = held_json_or(package, "remotion.scene.json", std::move(fallback));
  if (kind == "video") {
    remotion = migrate_legacy_video_scene(title, manifest, assets, remotion, editor ? &*editor : nullptr, summary);
  }
  Json scene_ui = editor ? member_or(*editor, "stage", default_stage_state())
                         : held_json_or(package, "scene-ui.json",
                                        Json{{"focusedGroupId", nullptr},
                                             {"itemGroups", Json::object()},
                                             {"itemLocks", Json::object()}});
  Json video = kind == "video"
                   ? video_project_state(package, manifest, assets, remotion, editor ? &*editor : nullptr, summary)
                   : Json(nullptr);
  const std::string draft_default = kind == "article" ? "longform" : kind == "post" ? "richpost" : "unknown";
  state["manifest"] = Json{{"draftType", member_or(manifest, "draftType", draft_default)},
                           {"entry", member_or(manifest, "entry", "content.md")},
                           {"packageKind", kind},
                           {"title", member_or(manifest, "title", fallback_title)},
                           {"updatedAt", member_or(manifest, "updatedAt", package_clock_ms())},
                           {"videoAi", member_or(manifest, "videoAi", nullptr)},
                           {"videoEngine", member_or(manifest, "videoEngine", nullptr)}};
  state["assets"] = std::move(assets);
  state["cover"] = std::move(cover);
  state["images"] = std::move(images);
  state["bindings"] = std::move(bindings);
  state["remotion"] = std::move(remotion);
  state["timelineSummary"] = std::move(summary);
  state["editorProject"] = editor ? std::move(*editor) : Json(nullptr);
  state["videoProject"] = std::move(video);
  state["sceneUi"] = std::move(scene_ui);
  for (const auto& [prefix, file] :
       {std::pair{"contentMap", "content-map.json"}, std::pair{"layoutTokens", "layout.tokens.json"}}) {
    const fs::path path = folder / file;
    const bool exists = entry_exists(places, path);
    state[std::string(prefix) + "Exists"] = exists;
    state[std::string(prefix) + "File"] = exists ? Json(package_path_text(path)) : Json(nullptr);
    state[std::string(prefix) + "UpdatedAt"] = modified_or_null(places, path);
  }
  return state;
}

}  // namespace

Json default_package_bindings() {
  return Json{{"inspirations", Json::array()},
              {"media", Json::array()},
              {"publishedPosts", Json::array()},
              {"sources", Json::array()},
              {"targets", Json::array()}};
}

Result<Json> read_manuscript_package_state(const fs::path& package_dir, const Json* written_plan,
                                           const std::vector<RichpostSeenPageFile>* seen_pages) {
  // The package's own files are read beneath its folder held: a link the
  // agent's commands leave at one of them is read as if it were missing.
  // What is no folder (a loose manuscript) reads as the summary of nothing.
  Result<HeldFolder> held = held_package_folder(package_dir);
  if (failed_with(held, ErrorKind::Refused)) return std::move(held).take_error();
  const HeldFolder package = held.ok() ? std::move(held).value() : HeldFolder();
  if (!package.is_file("manifest.json")) return summary_state(package_dir, package);
  return full_state(package_dir, package, written_plan, seen_pages);
}

}  // namespace zarvo
