// The media library channel bodies.
#include "commands/knowledge/media_library_channels.h"

#include <algorithm>
#include <system_error>

#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "commands/manuscripts/manuscript_channel_support.h"
#include "commands/system/app_channels.h"
#include "commands/system/desktop_services.h"
#include "commands/system/file_dialogs.h"
#include "core/paths.h"
#include "file_refs/file_confinement.h"
#include "helpers/file_url_parts.h"
#include "helpers/file_utils.h"
#include "helpers/request_payload.h"
#include "helpers/manuscript_paths.h"
#include "helpers/path_lock.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "helpers/time_texts.h"
#include "helpers/file_digest_cache.h"
#include "helpers/file_hash.h"
#include "file_refs/file_import.h"
#include "file_refs/opened_files.h"
#include "helpers/mime_type.h"
#include "knowledge_index/index_jobs.h"
#include "knowledge/media_asset_ingest.h"
#include "manuscripts/package_state.h"
#include "media/media_catalog.h"
#include "media/video_thumbnail.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr const char* kAssetMissing = "媒体资产不存在";

Json refusal(std::string_view text) { return Json{{"success", false}, {"error", text}}; }

// What the asset channels read: the asset, and what an update or a binding
// writes into it.
struct MediaAssetRequest {
  std::string asset_id;
  std::optional<std::string> title;
  std::optional<std::string> project_id;
  std::optional<std::string> prompt;
  std::optional<std::string> manuscript_path;
  std::optional<std::string> role;

  static constexpr std::string_view record_name = "MediaAssetRequest";
  static constexpr bool record_defaults = true;
  template <class Self = MediaAssetRequest>
  static constexpr auto record_fields() {
    return std::tuple{field("assetId", &Self::asset_id),
                      field("title", &Self::title),
                      field("projectId", &Self::project_id),
                      field("prompt", &Self::prompt),
                      field("manuscriptPath", &Self::manuscript_path),
                      field("role", &Self::role)};
  }
};

MediaAssetRequest asset_request(const Json& payload) { return read_lenient_payload<MediaAssetRequest>(payload); }

std::string asset_id(const Json& payload) { return asset_request(payload).asset_id; }

// Library time stamps: RFC 3339 in UTC with "Z", else decimal milliseconds.
std::string library_now() {
  int64_t now = now_millis();
  return millis_to_rfc3339(now).value_or(std::to_string(now));
}

// The list of the active space, as "media:list" sees it, before any write.
void reload_media_list(AppState& state) { (void)load_knowledge_media_context(state); }

// Changes the first asset with the id; none found answers the refusal.
template <class Edit>
Result<Json> change_media_asset(AppState& state, const std::string& id, Edit edit) {
  return change_store(state, [&](AppStore& store) {
    auto& list = store_list<MediaAssetRecord>(store);
    auto it = std::find_if(list.begin(), list.end(), [&](const MediaAssetRecord& a) { return a.id == id; });
    if (it == list.end()) return refusal(kAssetMissing);
    edit(*it);
    it->updated_at = library_now();
    return Json{{"success", true}, {"asset", record_to_value(*it)}};
  });
}

Result<std::optional<MediaAssetRecord>> find_media_asset_by_id(const AppState& state, const std::string& id) {
  return with_store(state, [&](const AppStore& store) -> std::optional<MediaAssetRecord> {
    for (const auto& a : store_list<MediaAssetRecord>(store))
      if (a.id == id) return a;
    return std::nullopt;
  });
}

// Opens a path only where file references may lead; else the refusal.
Result<Json> open_confined(AppState& state, const fs::path& path) {
  auto opened = open_confined_file(state, path);
  if (!opened.ok()) return refusal(kOutsideAllowedFolders);
  // The desktop shows the file by the real path of what was opened and
  // judged (a name only: nothing here reads it), once the opener's guard
  // let it pass: an opener runs a program or a desktop entry it is handed.
  if (Status openable = check_openable_path(opened->real_path, openable_roots(state)); !openable.ok())
    return refusal(openable.error());
  ZARVO_TRY_STATUS(current_desktop_services().open_target(opened->real_path.string()));
  return Json{{"success", true}, {"path", path.string()}};
}

bool thumbnail_url_is_usable(const std::optional<std::string>& url) {
  if (!url || is_blank(*url)) return false;
  std::string text = trim_text(*url);
  if (!starts_with(text_ascii_lower(text), "file://")) return true;
  auto parts = parse_file_url(text);
  if (!parts || !parts->host.empty()) return false;
  std::error_code ec;
  return fs::exists(percent_decode(parts->path), ec);
}

std::optional<fs::path> asset_file(const MediaAssetRecord& a, const fs::path& media_dir) {
  if (a.absolute_path) return fs::path(*a.absolute_path);
  if (a.relative_path) return media_dir / *a.relative_path;
  return std::nullopt;
}

Status backfill_video_thumbnails(AppState& state) {
  ZARVO_TRY_ASSIGN(fs::path media_dir, workspace_media_dir(state));
  using Candidate = std::pair<std::string, fs::path>;
  ZARVO_TRY_ASSIGN(std::vector<Candidate> candidates, with_store(state, [&](const AppStore& store) {
                     std::vector<Candidate> out;
                     for (const auto& a : store_list<MediaAssetRecord>(store)) {
                       if (thumbnail_url_is_usable(a.thumbnail_url)) continue;
                       auto file = asset_file(a, media_dir);
                       std::error_code ec;
                       if (!file || guess_mime_type(*file).kind != "video" || !fs::exists(*file, ec)) continue;
                       out.emplace_back(a.id, *file);
                     }
                     return out;
                   }));
  std::vector<std::pair<std::string, std::string>> made;
  for (const auto& [id, file] : candidates)
    if (auto url = ensure_video_thumbnail(state, file.string())) made.emplace_back(id, *url);
  if (made.empty()) return ok_status();
  ZARVO_TRY_STATUS(change_store(state, [&](AppStore& store) {
    auto& list = store_list<MediaAssetRecord>(store);
    for (const auto& [id, url] : made) {
      auto it = std::find_if(list.begin(), list.end(), [&](const MediaAssetRecord& a) { return a.id == id; });
      if (it == list.end()) continue;
      it->thumbnail_url = url;
      it->updated_at = library_now();
    }
    return true;
  }));
  return write_media_catalog(state);
}

// Writes the asset's entry into the package's "bindings.json", one change of
// that file at a time. The bindings are read beneath the package held: a
// link in their place is refused with its reason and left as it is, never
// taken for the package's own.
Status write_package_binding(const PackageFolder& opened, const std::string& id, const std::string& role) {
  auto file_lock = lock_path(opened.path / "bindings.json");
  const HeldFolder package = held_package(opened);
  ZARVO_TRY_ASSIGN(Json bindings, read_held_package_json(package, "bindings.json", default_package_bindings()));
  if (!bindings.is_object()) bindings = default_package_bindings();
  if (!bindings.contains("media") || !bindings["media"].is_array()) bindings["media"] = Json::array();
  Json& media = bindings["media"];
  auto found = std::find_if(media.begin(), media.end(), [&](const Json& entry) {
    return entry.is_object() && entry.contains("id") && entry["id"].is_string() && entry["id"] == id;
  });
  std::string stored_role = role == "cover" ? "cover" : "gallery";
  if (found != media.end()) {
    (*found)["role"] = stored_role;
    (*found)["source"] = "media-library";
  } else {
    media.push_back(Json{{"id", id}, {"order", media.size()}, {"role", stored_role}, {"source", "media-library"}});
  }
  return write_package_json_file(package, "bindings.json", bindings);
}

}  // namespace

Result<Json> media_list(AppState& state, const Json&) {
  reload_media_list(state);
  (void)backfill_video_thumbnails(state);
  ZARVO_TRY_ASSIGN(std::vector<MediaAssetRecord> assets, snapshot_media_assets(state));
  std::stable_sort(assets.begin(), assets.end(),
                   [](const MediaAssetRecord& a, const MediaAssetRecord& b) { return a.created_at > b.created_at; });
  Json list = Json::array();
  for (const auto& a : assets) list.push_back(record_to_value(a));
  return Json{{"success", true}, {"assets", std::move(list)}};
}

Result<Json> media_open(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(auto asset, find_media_asset_by_id(state, asset_id(payload)));
  if (!asset) return refusal(kAssetMissing);
  std::optional<fs::path> path;
  if (asset->absolute_path) {
    path = fs::path(*asset->absolute_path);
  } else if (asset->relative_path) {
    if (auto media_dir = workspace_media_dir(state); media_dir.ok()) path = media_dir.value() / *asset->relative_path;
  }
  if (!path) return refusal("媒体资产没有可打开的文件路径");
  return open_confined(state, *path);
}

Result<Json> media_update(AppState& state, const Json& payload) {
  reload_media_list(state);
  MediaAssetRequest request = asset_request(payload);
  ZARVO_TRY_ASSIGN(Json answer, change_media_asset(state, request.asset_id, [&](MediaAssetRecord& a) {
                     a.title = request.title;
                     a.project_id = request.project_id;
                     a.prompt = request.prompt;
                   }));
  ZARVO_TRY_STATUS(write_media_catalog(state));
  return answer;
}

Result<Json> media_delete(AppState& state, const Json& payload) {
  reload_media_list(state);
  std::string id = asset_id(payload);
  ZARVO_TRY_ASSIGN(bool removed, change_store(state, [&](AppStore& store) {
                     return std::erase_if(store_list<MediaAssetRecord>(store),
                                          [&](const MediaAssetRecord& a) { return a.id == id; }) > 0;
                   }));
  ZARVO_TRY_STATUS(write_media_catalog(state));
  if (!removed) return refusal(kAssetMissing);
  ZARVO_TRY_STATUS(purge_item_index(state, "media:" + id, "media-delete"));
  return Json{{"success", true}};
}

Result<Json> media_bind(AppState& state, const Json& payload) {
  reload_media_list(state);
  MediaAssetRequest request = asset_request(payload);
  const std::string& id = request.asset_id;
  const std::optional<std::string>& manuscript = request.manuscript_path;
  std::optional<std::string> role = request.role;
  if (role) role = text_ascii_lower(*role);
  // The package and its bindings are looked at before the asset changes: a
  // binding refused (a link in place of the bindings) leaves the asset as
  // it was.
  std::optional<PackageFolder> package;
  if (manuscript && role && (*role == "cover" || *role == "image")) {
    ZARVO_TRY_ASSIGN(package, open_named_package(state, *manuscript));
    if (package) {
      Result<Json> readable = read_held_package_json(held_package(*package), "bindings.json", Json::object());
      if (!readable.ok()) return std::move(readable).take_error();
    }
  }
  ZARVO_TRY_ASSIGN(Json answer,
                   change_media_asset(state, id, [&](MediaAssetRecord& a) { a.bound_manuscript_path = manuscript; }));
  ZARVO_TRY_STATUS(write_media_catalog(state));
  if (answer.value("success", false) != true || !package) return answer;
  ZARVO_TRY_STATUS(write_package_binding(*package, id, *role));
  ZARVO_TRY_ASSIGN(Json package_state, read_manuscript_package_state(package->opened));
  return Json{{"success", true},
              {"asset", answer.value("asset", Json())},
              {"state", named_by_package_path(std::move(package_state), *package)}};
}

Result<Json> media_open_root(AppState& state, const Json&) {
  ZARVO_TRY_ASSIGN(fs::path media_dir, workspace_media_dir(state));
  ZARVO_TRY_STATUS(current_desktop_services().open_target(media_dir.string()));
  return Json{{"success", true}, {"path", media_dir.string()}};
}

Result<Json> media_import_files(AppState& state, const Json&) {
  ZARVO_TRY_ASSIGN(std::vector<std::string> chosen, show_open_file_dialog("选择要导入媒体库的文件", false, true));
  if (chosen.empty()) return refusal("未选择文件");
  reload_media_list(state);
  ZARVO_TRY_ASSIGN(fs::path media_dir, workspace_media_dir(state));
  // The import folder held beneath the workspace: a link in place of
  // "media" or "imports" is refused with the reason, never followed.
  ZARVO_TRY_ASSIGN(HeldFolder imports, held_workspace_folder(state, fs::path("media") / "imports"));
  Json listed = Json::array();
  std::vector<MediaAssetRecord> fresh;
  for (const std::string& chosen_path : chosen) {
    fs::path source(chosen_path);
    // Opened once, through the door of a file its caller names (a link in
    // the workspace on its way refused); the digest and the copy are read
    // from that descriptor.
    ZARVO_TRY_ASSIGN(OpenedFile opened, open_caller_named_file(state, source));
    auto source_version = descriptor_file_version(opened.file.fd);
    ZARVO_TRY_ASSIGN(std::string digest, sha256_descriptor_hex(opened.file.fd));
    ZARVO_TRY_ASSIGN(auto existing, resolve_media_asset(state, digest));
    if (existing) {
      listed.push_back(record_to_value(*existing));
      continue;
    }
    ZARVO_TRY_ASSIGN(fs::path copy, import_file_data_into_folder(opened.file.fd, source, imports));
    // The next digest lookup finds the copy's digest without reading it again.
    if (source_version.ok()) remember_copy_sha256(opened.file.fd, source_version.value(), copy, digest);
    MimeGuess mime = guess_mime_type(copy);
    MediaAssetRecord record;
    record.id = timestamped_id("media");
    record.source = "imported";
    std::string own_name = source.filename().string();
    if (!own_name.empty() && is_valid_utf8(own_name)) record.title = own_name;
    record.mime_type = mime.mime;
    record.content_hash = digest;
    record.relative_path = "imports/" + copy.filename().string();
    record.absolute_path = copy.string();
    record.preview_url = path_to_file_url(copy.string());
    if (mime.kind == "video") record.thumbnail_url = ensure_video_thumbnail(state, copy.string());
    record.created_at = library_now();
    record.updated_at = library_now();
    record.exists = true;
    listed.push_back(record_to_value(record));
    fresh.push_back(std::move(record));
  }
  if (!fresh.empty()) ZARVO_TRY_STATUS(add_media_asset(state, fresh));
  ZARVO_TRY_STATUS(write_media_catalog(state));
  size_t imported = fresh.size();
  size_t reused = listed.size() - imported;
  return Json{{"success", true}, {"assets", std::move(listed)}, {"imported", imported}, {"reused", reused}};
}

}  // namespace zarvo
