// The manuscripts tree channels.
#include "commands/manuscripts/tree/tree_channels.h"

#include <fcntl.h>

#include <system_error>

#include "app_state/manuscript_place.h"
#include "app_state/workspace.h"
#include "commands/manuscripts/manuscript_channel_support.h"
#include "helpers/file_utils.h"
#include "helpers/folder_beneath.h"
#include "helpers/json_members.h"
#include "helpers/manuscript_paths.h"
#include "helpers/manuscript_tree.h"
#include "helpers/path_lock.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "manuscripts/manuscript_package.h"
#include "manuscripts/package_files.h"
#include "manuscripts/package_json.h"
#include "records/record.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTargetTaken = "目标位置已存在同名文件或文件夹";

std::string payload_path(const Json& payload) { return json_self_text(payload).value_or(""); }

std::string parent_of(std::string_view relative) {
  size_t slash = relative.rfind('/');
  return slash == std::string_view::npos ? std::string() : to_forward_slashes(relative.substr(0, slash));
}

bool same_place(const fs::path& a, const fs::path& b) {
  fs::path x = a.lexically_normal(), y = b.lexically_normal();
  while (!x.has_filename() && x.has_relative_path()) x = x.parent_path();
  while (!y.has_filename() && y.has_relative_path()) y = y.parent_path();
  return x == y;
}

// A missing folder on the way is no manuscript there; a link is refused.
Result<std::optional<ManuscriptPlace>> place_if_reached(AppState& state, std::string_view relative) {
  auto place = open_manuscript_place(state, relative);
  if (place.ok()) return std::optional<ManuscriptPlace>(std::move(place).value());
  if (place.error_kind() == ErrorKind::NotFound) return std::optional<ManuscriptPlace>();
  return std::move(place).take_error();
}

}  // namespace

Result<Json> manuscripts_list(AppState& state, const Json&) {
  ZARVO_TRY_ASSIGN(HeldFolder root, held_workspace_folder(state, "manuscripts"));
  Json nodes = Json::array();
  for (const FileNode& node : build_manuscript_tree(root.fd())) nodes.push_back(record_to_value(node));
  return nodes;
}

Result<Json> manuscripts_read(AppState& state, const Json& payload) {
  // The payload is the path as a JSON text; the root itself is no manuscript.
  std::string path = trim_text(payload_path(payload));
  if (path.empty()) return manuscript_refusal("缺少稿件路径");
  ZARVO_TRY_ASSIGN(std::optional<ManuscriptPlace> place, place_if_reached(state, path));
  if (!place || !place_present(*place)) return manuscript_refusal("稿件不存在");
  // A package's files are read beneath its folder held: a link in place of
  // its manifest or its text is refused with its reason, never followed.
  if (std::optional<HeldFolder> package = place_held_package(*place)) {
    ZARVO_TRY_ASSIGN(Json manifest, read_held_package_manifest(*package));
    ZARVO_TRY_ASSIGN(std::string content, read_held_package_entry(*package, manifest));
    return Json{{"content", std::move(content)}, {"metadata", std::move(manifest)}};
  }
  auto text = read_place_text(*place);
  return Json{{"content", text.ok() ? std::move(text).value() : std::string()},
              {"metadata",
               {{"draftType", "unknown"}, {"id", path_to_slug(path)}, {"title", file_title_or_untitled(path)}}}};
}

Result<Json> manuscripts_delete(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(std::optional<ManuscriptPlace> place, place_if_reached(state, payload_path(payload)));
  if (place && place->name.empty()) return manuscript_refusal("不能删除稿件根目录");
  if (place) ZARVO_TRY_STATUS(remove_beneath(place->parent.fd, place->name));
  return Json{{"success", true}};
}

Result<Json> manuscripts_create_file(AppState& state, const Json& payload) {
  std::string parent = json_non_empty_string(payload, "parentPath").value_or("");
  std::string name = json_non_empty_string(payload, "name").value_or("Untitled.md");
  std::string content = json_non_empty_string(payload, "content").value_or("");
  std::string kind = text_ascii_lower(json_non_empty_string(payload, "kind").value_or(""));
  if (kind == "post" || kind == "article" || kind == "richpost" || kind == "longform") {
    std::string relative = to_forward_slashes(join_relative_paths(parent, name));
    ZARVO_TRY_ASSIGN(ManuscriptPlace place, open_manuscript_place(state, relative, true));
    if (place.name.empty() || place_present(place)) return manuscript_refusal(kTargetTaken);
    // The folder is claimed by its creation, so a package made meanwhile is
    // never written into.
    ZARVO_TRY_ASSIGN(bool made, make_folder_at(place.parent.fd, place.name));
    if (!made) return manuscript_refusal(kTargetTaken);
    ZARVO_TRY_ASSIGN(OwnedFd folder, open_place_folder(place));
    std::string title = json_non_empty_string(payload, "title").value_or(file_title_or_untitled(relative));
    ZARVO_TRY_STATUS(create_manuscript_package(HeldFolder::adopt(std::move(folder), place.path), content, kind, title));
    return Json{{"path", relative}, {"success", true}};
  }
  std::string relative = to_forward_slashes(join_relative_paths(parent, ensure_markdown_file_name(name)));
  ZARVO_TRY_ASSIGN(ManuscriptPlace place, open_manuscript_place(state, relative, true));
  if (place.name.empty() || place_present(place)) return manuscript_refusal(kTargetTaken);
  if (!claim_file_beneath(place.parent.fd, place.name).ok()) return manuscript_refusal(kTargetTaken);
  ZARVO_TRY_STATUS(write_place_text(place, content));
  return Json{{"path", relative}, {"success", true}};
}

Result<Json> manuscripts_create_folder(AppState& state, const Json& payload) {
  std::string relative = join_relative_paths(json_non_empty_string(payload, "parentPath").value_or(""),
                                             json_non_empty_string(payload, "name").value_or("New Folder"));
  ZARVO_TRY_ASSIGN(ManuscriptPlace place, open_manuscript_place(state, relative, true));
  if (!place.name.empty()) ZARVO_TRY_STATUS(open_folder_beneath(place.parent.fd, place.name, true));
  return Json{{"path", relative}, {"success", true}};
}

Result<Json> move_manuscript(AppState& state, const Json& payload) {
  std::string source = to_forward_slashes(json_non_empty_string(payload, "sourcePath").value_or(""));
  std::string target_dir = to_forward_slashes(json_non_empty_string(payload, "targetDir").value_or(""));
  if (source.empty()) return manuscript_refusal("缺少移动源路径");
  if (target_dir == source || target_dir.starts_with(source + "/"))
    return manuscript_refusal("不能移动到自身或子文件夹内");
  ZARVO_TRY_ASSIGN(std::optional<ManuscriptPlace> entry,
                   place_if_reached(state, json_non_empty_string(payload, "sourcePath").value_or("")));
  if (!entry || !place_present(*entry)) return manuscript_refusal("移动源不存在");
  const std::string& name = entry->name;
  if (name.empty() || !is_valid_utf8(name)) return Error{"Invalid manuscript source"};
  std::string new_path = to_forward_slashes(join_relative_paths(target_dir, name));
  if (target_dir == parent_of(source)) return Json{{"newPath", source}, {"success", true}};
  {
    // A file where the target folder should be is answered as such.
    ZARVO_TRY_ASSIGN(std::optional<ManuscriptPlace> folder, place_if_reached(state, target_dir));
    if (folder && place_present(*folder) && !place_is_folder(*folder))
      return manuscript_refusal("目标父路径不是文件夹");
  }
  ZARVO_TRY_ASSIGN(ManuscriptPlace new_entry, open_manuscript_place(state, new_path, true));
  if (place_present(new_entry)) return manuscript_refusal(kTargetTaken);
  if (auto moved = rename_beneath(entry->parent.fd, name, new_entry.parent.fd, new_entry.name); !moved.ok()) {
    if (place_present(new_entry)) return manuscript_refusal(kTargetTaken);
    return std::move(moved).take_error();
  }
  return Json{{"newPath", new_path}, {"success", true}};
}

Result<Json> rename_manuscript(AppState& state, const Json& payload) {
  auto new_name = json_non_empty_string(payload, "newName");
  if (!new_name) return manuscript_refusal("缺少新名称");
  std::string old_path = to_forward_slashes(json_non_empty_string(payload, "oldPath").value_or(""));
  ZARVO_TRY_ASSIGN(ManuscriptPlace entry, open_manuscript_place(state, old_path));
  if (std::optional<HeldFolder> folder = place_held_package(entry)) {
    auto held = lock_path(entry.path / "manifest.json");
    // Read and written beneath the package folder opened, never by its name.
    ZARVO_TRY_ASSIGN(std::optional<Json> stored, read_existing_held_package_json(*folder, "manifest.json"));
    Json manifest = stored ? std::move(*stored) : Json::object();
    if (!manifest.is_object()) manifest = Json::object();
    manifest["title"] = *new_name;
    manifest["updatedAt"] = package_clock_ms();
    ZARVO_TRY_STATUS(write_package_json_file(*folder, "manifest.json", manifest));
    return Json{{"newPath", old_path}, {"success", true}};
  }
  std::string new_path = join_relative_paths(parent_of(old_path), *new_name);
  if (auto info = entry_beneath(entry.parent.fd, entry.name); info && S_ISREG(info->st_mode)) {
    std::string last = new_path.substr(new_path.rfind('/') == std::string::npos ? 0 : new_path.rfind('/') + 1);
    const std::string& current = entry.name;
    if (last.find('.') == std::string::npos || current.find('.') == std::string::npos) {
      new_path = ensure_markdown_file_name(new_path);
    }
  }
  new_path = to_forward_slashes(new_path);
  ZARVO_TRY_ASSIGN(ManuscriptPlace new_entry, open_manuscript_place(state, new_path, true));
  if (same_place(new_entry.path, entry.path)) return Json{{"newPath", new_path}, {"success", true}};
  if (place_present(new_entry)) return manuscript_refusal(kTargetTaken);
  if (auto renamed = rename_beneath(entry.parent.fd, entry.name, new_entry.parent.fd, new_entry.name); !renamed.ok()) {
    if (place_present(new_entry)) return manuscript_refusal(kTargetTaken);
    return std::move(renamed).take_error();
  }
  return Json{{"newPath", new_path}, {"success", true}};
}

Result<std::string> convert_manuscript_to_package(AppState& state, std::string_view source_path,
                                                  std::string_view target_kind, int64_t clock_ms) {
  std::string relative = to_forward_slashes(source_path);
  if (relative.empty()) return Error{"sourcePath is required"};
  auto opened = open_manuscript_place(state, relative);
  if (!opened.ok() && opened.error_kind() == ErrorKind::NotFound)
    return Error{"Source manuscript not found", ErrorKind::NotFound};
  if (!opened.ok()) return std::move(opened).take_error();
  ManuscriptPlace source = std::move(opened).value();
  if (auto info = entry_beneath(source.parent.fd, source.name); !info || !S_ISREG(info->st_mode))
    return Error{"Source manuscript not found", ErrorKind::NotFound};
  std::string folder = parent_of(relative);
  std::string base = "manuscript-" + std::to_string(clock_ms);
  std::string chosen;
  // The package is made in the folder the source was opened in.
  std::string chosen_name;
  for (int n = 1;; ++n) {
    std::string name = n == 1 ? base : base + "-" + std::to_string(n);
    if (!entry_beneath(source.parent.fd, name)) {
      chosen = to_forward_slashes(join_relative_paths(folder, name));
      chosen_name = name;
      break;
    }
  }
  ZARVO_TRY_ASSIGN(std::string content, read_place_text(source));
  // The folder is claimed by creating it; one made meanwhile is not ours.
  ZARVO_TRY_ASSIGN(bool made, make_folder_at(source.parent.fd, chosen_name));
  if (!made) return Error{"Target package already exists"};
  ZARVO_TRY_ASSIGN(OwnedFd package, open_folder_beneath(source.parent.fd, chosen_name));
  ZARVO_TRY_STATUS(
      create_manuscript_package(HeldFolder::adopt(std::move(package), source.path.parent_path() / chosen_name), content,
                                target_kind, file_title_or_untitled(relative)));
  ZARVO_TRY_STATUS(remove_beneath(source.parent.fd, source.name));
  return chosen;
}

Result<Json> manuscripts_upgrade_to_package(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(std::string path,
                   convert_manuscript_to_package(state, json_non_empty_string(payload, "sourcePath").value_or(""),
                                                 json_non_empty_string(payload, "targetKind").value_or("article"),
                                                 package_clock_ms()));
  return Json{{"newPath", path}, {"success", true}};
}

}  // namespace zarvo
