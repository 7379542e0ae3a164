// The manuscripts tree channels.
#include "commands/manuscripts/tree/tree_channels.h"

#include <system_error>

#include "app_state/workspace.h"
#include "commands/manuscripts/manuscript_channel_support.h"
#include "helpers/file_utils.h"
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

Status create_parents(const fs::path& path) {
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return Error{ec.message()};
  return ok_status();
}

}  // namespace

Result<Json> manuscripts_list(AppState& state, const Json&) {
  ZARVO_TRY_ASSIGN(fs::path root, workspace_manuscripts_dir(state));
  Json nodes = Json::array();
  for (const FileNode& node : build_manuscript_tree(root, root, 0)) nodes.push_back(record_to_value(node));
  return nodes;
}

Result<Json> manuscripts_read(AppState& state, const Json& payload) {
  // The payload is the path as a JSON text; the root itself is no manuscript.
  std::string path = trim_text(payload_path(payload));
  if (path.empty()) return manuscript_refusal("缺少稿件路径");
  ZARVO_TRY_ASSIGN(fs::path target, resolve_manuscript_path(state, path));
  if (!entry_present(target)) return manuscript_refusal("稿件不存在");
  if (has_package_manifest(target)) {
    Json manifest = read_json_or_default(target / "manifest.json", Json::object());
    std::string content = read_package_entry_text(target, manifest).value_or("");
    return Json{{"content", std::move(content)}, {"metadata", std::move(manifest)}};
  }
  auto text = read_manuscript_text(target);
  return Json{{"content", text.ok() ? std::move(text).value() : std::string()},
              {"metadata",
               {{"draftType", "unknown"}, {"id", path_to_slug(path)}, {"title", file_title_or_untitled(path)}}}};
}

Result<Json> manuscripts_delete(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(fs::path root, workspace_manuscripts_dir(state));
  ZARVO_TRY_ASSIGN(fs::path target, resolve_manuscript_path(state, payload_path(payload)));
  if (same_place(target, root)) return manuscript_refusal("不能删除稿件根目录");
  std::error_code ec;
  auto status = fs::symlink_status(target, ec);
  if (fs::is_directory(status)) {
    fs::remove_all(target, ec);
    if (ec) return Error{ec.message()};
  } else if (fs::exists(status)) {
    fs::remove(target, ec);
    if (ec) return Error{ec.message()};
  }
  return Json{{"success", true}};
}

Result<Json> manuscripts_create_file(AppState& state, const Json& payload) {
  std::string parent = json_non_empty_string(payload, "parentPath").value_or("");
  std::string name = json_non_empty_string(payload, "name").value_or("Untitled.md");
  std::string content = json_non_empty_string(payload, "content").value_or("");
  std::string kind = text_ascii_lower(json_non_empty_string(payload, "kind").value_or(""));
  if (kind == "post" || kind == "article" || kind == "richpost" || kind == "longform") {
    std::string relative = to_forward_slashes(join_relative_paths(parent, name));
    ZARVO_TRY_ASSIGN(fs::path folder, resolve_manuscript_path(state, relative));
    if (entry_present(folder)) return manuscript_refusal(kTargetTaken);
    ZARVO_TRY_STATUS(create_parents(folder));
    std::error_code ec;
    // The folder is claimed by its creation, so a package made meanwhile is
    // never written into.
    if (!fs::create_directory(folder, ec)) {
      if (ec) return Error{ec.message()};
      return manuscript_refusal(kTargetTaken);
    }
    std::string title = json_non_empty_string(payload, "title").value_or(file_title_or_untitled(relative));
    ZARVO_TRY_STATUS(create_manuscript_package(folder, content, kind, title));
    return Json{{"path", relative}, {"success", true}};
  }
  std::string relative = to_forward_slashes(join_relative_paths(parent, ensure_markdown_file_name(name)));
  ZARVO_TRY_ASSIGN(fs::path target, resolve_manuscript_path(state, relative));
  if (entry_present(target)) return manuscript_refusal(kTargetTaken);
  ZARVO_TRY_STATUS(create_parents(target));
  if (!claim_new_file_at(target).ok()) return manuscript_refusal(kTargetTaken);
  ZARVO_TRY_STATUS(write_text_file(target, content));
  return Json{{"path", relative}, {"success", true}};
}

Result<Json> manuscripts_create_folder(AppState& state, const Json& payload) {
  std::string relative = join_relative_paths(json_non_empty_string(payload, "parentPath").value_or(""),
                                             json_non_empty_string(payload, "name").value_or("New Folder"));
  ZARVO_TRY_ASSIGN(fs::path folder, resolve_manuscript_path(state, relative));
  ZARVO_TRY_STATUS(ensure_dir(folder));
  return Json{{"path", relative}, {"success", true}};
}

Result<Json> move_manuscript(AppState& state, const Json& payload) {
  std::string source = to_forward_slashes(json_non_empty_string(payload, "sourcePath").value_or(""));
  std::string target_dir = to_forward_slashes(json_non_empty_string(payload, "targetDir").value_or(""));
  if (source.empty()) return manuscript_refusal("缺少移动源路径");
  if (target_dir == source || target_dir.starts_with(source + "/"))
    return manuscript_refusal("不能移动到自身或子文件夹内");
  ZARVO_TRY_ASSIGN(fs::path entry,
                   resolve_manuscript_path(state, json_non_empty_string(payload, "sourcePath").value_or("")));
  if (!entry_present(entry)) return manuscript_refusal("移动源不存在");
  std::string name = entry.filename().native();
  if (name.empty() || !is_valid_utf8(name)) return Error{"Invalid manuscript source"};
  std::string new_path = to_forward_slashes(join_relative_paths(target_dir, name));
  if (target_dir == parent_of(source)) return Json{{"newPath", source}, {"success", true}};
  ZARVO_TRY_ASSIGN(fs::path new_entry, resolve_manuscript_path(state, new_path));
  if (entry_present(new_entry)) return manuscript_refusal(kTargetTaken);
  std::error_code ec;
  auto parent_status = fs::status(new_entry.parent_path(), ec);
  if (fs::exists(parent_status) && !fs::is_directory(parent_status)) return manuscript_refusal("目标父路径不是文件夹");
  ZARVO_TRY_STATUS(create_parents(new_entry));
  if (auto moved = rename_no_replace(entry, new_entry); !moved.ok()) {
    if (entry_present(new_entry)) return manuscript_refusal(kTargetTaken);
    return std::move(moved).take_error();
  }
  return Json{{"newPath", new_path}, {"success", true}};
}

Result<Json> rename_manuscript(AppState& state, const Json& payload) {
  auto new_name = json_non_empty_string(payload, "newName");
  if (!new_name) return manuscript_refusal("缺少新名称");
  std::string old_path = to_forward_slashes(json_non_empty_string(payload, "oldPath").value_or(""));
  ZARVO_TRY_ASSIGN(fs::path entry, resolve_manuscript_path(state, old_path));
  if (has_package_manifest(entry)) {
    const fs::path manifest_file = entry / "manifest.json";
    auto held = lock_path(manifest_file);
    ZARVO_TRY_ASSIGN(std::optional<Json> stored, read_existing_package_json(manifest_file));
    Json manifest = stored ? std::move(*stored) : Json::object();
    if (!manifest.is_object()) manifest = Json::object();
    manifest["title"] = *new_name;
    manifest["updatedAt"] = package_clock_ms();
    ZARVO_TRY_STATUS(save_json_file(manifest_file, manifest));
    return Json{{"newPath", old_path}, {"success", true}};
  }
  std::string new_path = join_relative_paths(parent_of(old_path), *new_name);
  std::error_code ec;
  if (fs::is_regular_file(fs::symlink_status(entry, ec))) {
    std::string last = new_path.substr(new_path.rfind('/') == std::string::npos ? 0 : new_path.rfind('/') + 1);
    std::string current = entry.filename().native();
    if (last.find('.') == std::string::npos || current.find('.') == std::string::npos) {
      new_path = ensure_markdown_file_name(new_path);
    }
  }
  new_path = to_forward_slashes(new_path);
  ZARVO_TRY_ASSIGN(fs::path new_entry, resolve_manuscript_path(state, new_path));
  if (same_place(new_entry, entry)) return Json{{"newPath", new_path}, {"success", true}};
  if (entry_present(new_entry)) return manuscript_refusal(kTargetTaken);
  ZARVO_TRY_STATUS(create_parents(new_entry));
  if (auto renamed = rename_no_replace(entry, new_entry); !renamed.ok()) {
    if (entry_present(new_entry)) return manuscript_refusal(kTargetTaken);
    return std::move(renamed).take_error();
  }
  return Json{{"newPath", new_path}, {"success", true}};
}

Result<std::string> convert_manuscript_to_package(AppState& state, std::string_view source_path,
                                                  std::string_view target_kind) {
  std::string relative = to_forward_slashes(source_path);
  if (relative.empty()) return Error{"sourcePath is required"};
  ZARVO_TRY_ASSIGN(fs::path source, resolve_manuscript_path(state, relative));
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(source, ec)))
    return Error{"Source manuscript not found", ErrorKind::NotFound};
  std::string folder = parent_of(relative);
  std::string base = "manuscript-" + std::to_string(package_clock_ms());
  std::string chosen;
  fs::path chosen_dir;
  for (int n = 1;; ++n) {
    std::string candidate =
        to_forward_slashes(join_relative_paths(folder, n == 1 ? base : base + "-" + std::to_string(n)));
    ZARVO_TRY_ASSIGN(fs::path dir, resolve_manuscript_path(state, candidate));
    if (!entry_present(dir)) {
      chosen = candidate;
      chosen_dir = dir;
      break;
    }
  }
  ZARVO_TRY_ASSIGN(std::string content, read_manuscript_text(source));
  // The folder is claimed by creating it; one made meanwhile is not ours.
  if (!fs::create_directory(chosen_dir, ec)) {
    if (ec && ec != std::errc::file_exists) return Error{ec.message()};
    return Error{"Target package already exists"};
  }
  ZARVO_TRY_STATUS(create_manuscript_package(chosen_dir, content, target_kind, file_title_or_untitled(relative)));
  fs::remove(source, ec);
  if (ec) return Error{ec.message()};
  return chosen;
}

Result<Json> manuscripts_upgrade_to_package(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(std::string path,
                   convert_manuscript_to_package(state, json_non_empty_string(payload, "sourcePath").value_or(""),
                                                 json_non_empty_string(payload, "targetKind").value_or("article")));
  return Json{{"newPath", path}, {"success", true}};
}

}  // namespace zarvo
