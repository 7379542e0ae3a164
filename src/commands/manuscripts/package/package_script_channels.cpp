// The package script channels.
#include "commands/manuscripts/package/package_script_channels.h"

#include "app_state/approval_access.h"
#include "app_state/workspace.h"
#include "commands/manuscripts/manuscript_channel_support.h"
#include "helpers/file_utils.h"
#include "helpers/json_members.h"
#include "helpers/manuscript_paths.h"
#include "helpers/path_lock.h"
#include "helpers/text_basics.h"
#include "manuscripts/package_files.h"
#include "manuscripts/package_json.h"
#include "manuscripts/package_state.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPathRequired = "filePath is required";
constexpr const char* kNotPackage = "Not a manuscript package";

Json draft_approval() { return Json{{"status", "draft"}}; }

// The confirm payload: {"filePath": text} or [text], taken as given.
std::optional<std::string> confirm_payload_path(const Json& payload) {
  if (payload.is_object()) {
    auto it = payload.find("filePath");
    if (it != payload.end() && it->is_string()) return it->get<std::string>();
  } else if (payload.is_array() && payload.size() == 1 && payload[0].is_string()) {
    return payload[0].get<std::string>();
  }
  return std::nullopt;
}

}  // namespace

Result<Json> manuscripts_get_package_state(AppState& state, const Json& payload) {
  auto path = json_self_text(payload);
  if (!path) return manuscript_refusal(kPathRequired);
  ZARVO_TRY_ASSIGN(std::optional<PackageFolder> package, open_named_package(state, *path));
  if (!package) return manuscript_refusal(kNotPackage);
  ZARVO_TRY_ASSIGN(Json package_state, read_manuscript_package_state(package->opened));
  return Json{{"state", named_by_package_path(std::move(package_state), *package)}, {"success", true}};
}

Result<Json> manuscripts_get_package_script_state(AppState& state, const Json& payload) {
  auto path = json_non_empty_string(payload, "filePath");
  if (!path) return manuscript_refusal(kPathRequired);
  ZARVO_TRY_ASSIGN(std::optional<PackageFolder> package, open_named_package(state, *path));
  if (!package) return manuscript_refusal(kNotPackage);
  // Read beneath the package held: a link in place of the manifest or the
  // script is refused with its reason, never followed.
  const HeldFolder held = held_package(*package);
  ZARVO_TRY_ASSIGN(Json manifest, read_held_package_manifest(held));
  std::string body;
  if (safe_relative_path(text_member(manifest, "entry").value_or("content.md"))) {
    ZARVO_TRY_ASSIGN(body, read_held_package_entry(held, manifest));
  }
  return Json{{"script", {{"approval", draft_approval()}, {"body", std::move(body)}}}, {"success", true}};
}

Result<Json> manuscripts_update_package_script(AppState& state, const Json& payload) {
  auto path = json_non_empty_string(payload, "filePath");
  std::string content = json_non_empty_string(payload, "content").value_or("");
  if (!path) return manuscript_refusal(kPathRequired);
  ZARVO_TRY_ASSIGN(std::optional<PackageFolder> package, open_named_package(state, *path));
  if (!package) return manuscript_refusal(kNotPackage);
  const fs::path& folder = package->opened;
  {
    auto held = lock_path(package->path / "manifest.json");
    const HeldFolder held_folder = held_package(*package);
    ZARVO_TRY_ASSIGN(std::optional<Json> stored, read_existing_held_package_json(held_folder, "manifest.json"));
    Json manifest = stored ? std::move(*stored) : Json::object();
    if (manifest.is_object()) {
      manifest["updatedAt"] = package_clock_ms();
      if (!manifest.contains("entry")) manifest["entry"] = "content.md";
    }
    ZARVO_TRY_STATUS(write_package_json_file(held_folder, "manifest.json", manifest));
    std::string entry = "content.md";
    if (auto text = text_member(manifest, "entry"); text && !is_blank(*text)) entry = *text;
    ZARVO_TRY_STATUS(write_package_file(held_folder, entry, content));
  }
  ZARVO_TRY_ASSIGN(Json package_state, read_manuscript_package_state(folder));
  return Json{{"script", {{"approval", draft_approval()}, {"body", content}}},
              {"state", named_by_package_path(std::move(package_state), *package)},
              {"success", true}};
}

Result<Json> manuscripts_confirm_package_script(AppState& state, const Json& payload) {
  std::optional<std::string> path = confirm_payload_path(payload);
  if (!path) path = json_non_empty_string(payload, "filePath");
  if (!path || path->empty()) return manuscript_refusal(kPathRequired);
  ZARVO_TRY_ASSIGN(std::optional<PackageFolder> package, open_named_package(state, *path));
  if (!package) return manuscript_refusal(kNotPackage);
  auto resolved = resolve_runtime_approval_by_source_key(state, *path, true);
  if (!resolved.ok()) return std::move(resolved).take_error();
  int64_t confirmed_at = package_clock_ms();
  ZARVO_TRY_ASSIGN(Json package_state, read_manuscript_package_state(package->opened));
  return Json{{"script", {{"approval", {{"confirmedAt", confirmed_at}, {"status", "confirmed"}}}}},
              {"state", named_by_package_path(std::move(package_state), *package)},
              {"success", true}};
}

}  // namespace zarvo
