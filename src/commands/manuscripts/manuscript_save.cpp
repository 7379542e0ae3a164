// Saving manuscript content.
#include "commands/manuscripts/manuscript_save.h"

#include <system_error>

#include "app_state/manuscript_place.h"
#include "app_state/workspace.h"
#include "commands/manuscripts/manuscript_channel_support.h"
#include "commands/manuscripts/package_sync.h"
#include "manuscripts/richpost_pages/page_blocks.h"
#include "helpers/file_utils.h"
#include "helpers/folder_beneath.h"
#include "helpers/json_members.h"
#include "helpers/manuscript_paths.h"
#include "helpers/path_lock.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "helpers/file_hash.h"
#include "manuscripts/manuscript_package.h"
#include "manuscripts/package_files.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

bool placeholder_title(std::string_view title) {
  std::string t = text_ascii_lower(trim_view(title));
  return t == "未命名" || t.starts_with("untitled-");
}

bool placeholder_stem(std::string_view stem) {
  std::string t = text_ascii_lower(trim_view(stem));
  if (!t.empty() && t.find_first_not_of("0123456789") == std::string::npos) return true;
  return t == "untitled" || t.starts_with("untitled-");
}

std::optional<std::string> first_heading_title(std::string_view content) {
  std::string text(content);
  if (auto front = parse_front_matter(text)) text = front->second;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!is_blank(line)) {
      if (auto heading = parse_markdown_heading(line)) return sanitize_title_for_file_name(heading->second);
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return std::nullopt;
}

std::string last_segment(std::string_view path) {
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string parent_part(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

// The bytes the save would replace: the file, or a package's entry file,
// read beneath the package held (a link there reads as nothing).
std::optional<std::string> bytes_on_disk(const ManuscriptPlace& target) {
  if (std::optional<HeldFolder> package = place_held_package(target)) {
    Result<Json> manifest = read_held_package_manifest(*package);
    if (!manifest.ok()) return std::nullopt;
    auto text = read_held_package_entry(*package, *manifest);
    if (!text.ok()) return std::nullopt;
    return std::move(text).value();
  }
  auto text = read_place_text(target);
  if (!text.ok()) return std::nullopt;
  return std::move(text).value();
}

bool changed_since(const ManuscriptPlace& target, const ManuscriptSaveRequest& request) {
  if (!request.base_sha256 && !request.base_content) return false;
  std::string disk = bytes_on_disk(target).value_or("");
  if (request.base_sha256 && text_ascii_lower(*request.base_sha256) != sha256_text_hex(disk)) return true;
  if (request.base_content && *request.base_content != disk) return true;
  return false;
}

}  // namespace

Json changed_on_disk_refusal() {
  return Json{{"conflict", true}, {"error", std::string(kChangedOnDisk)}, {"success", false}};
}

std::string sanitize_title_for_file_name(std::string_view text) {
  std::string replaced;
  for (char c : trim_view(text)) {
    switch (c) {
      case '"':
      case '*':
      case '/':
      case ':':
      case '<':
      case '>':
      case '?':
      case '\\':
      case '|': replaced += '-'; break;
      default: replaced += c;
    }
  }
  std::string out;
  bool in_space = false;
  for (size_t pos = 0; pos < replaced.size();) {
    size_t len = 0;
    if (is_space_char_at(replaced, pos, len)) {
      if (!in_space) out += ' ';
      in_space = true;
      pos += len;
      continue;
    }
    in_space = false;
    len = text_char_length_at(replaced, pos);
    out.append(replaced, pos, len);
    pos += len;
  }
  return trim_text(out);
}

Result<Json> save_manuscript_content(AppState& state, const ManuscriptSaveRequest& request) {
  std::string relative = to_forward_slashes(request.path);
  // Every folder on the way is made and opened beneath the manuscripts
  // root; the file is read and written in the folder opened.
  ZARVO_TRY_ASSIGN(ManuscriptPlace target, open_manuscript_place(state, request.path, true));
  std::string new_path = relative;
  std::optional<std::string> title;
  if (request.metadata && request.metadata->is_object()) title = json_non_empty_string(*request.metadata, "title");
  const std::optional<std::string> metadata_title = title;
  std::string file_name = is_valid_utf8(target.name) ? target.name : std::string();
  std::string stem = relative.empty() ? std::string() : path_file_stem_text(last_segment(relative));
  if (stem.empty()) stem = "Untitled";

  // One save of one file at a time; the check of the disk text and the write
  // are under the same lock.
  auto held = lock_path(target.path);
  if (changed_since(target, request)) return changed_on_disk_refusal();

  OwnedFd package_held;
  if (!place_package_folder(target, package_held)) {
    bool from_text = (metadata_title && placeholder_title(*metadata_title)) || placeholder_stem(stem);
    if (from_text) {
      if (auto heading = first_heading_title(request.content)) {
        title = *heading;
        const std::string base = *heading;
        // A title with nothing usable for a name keeps the file's name.
        if (!base.empty() && base != "." && base != "..") {
          std::string parent = parent_part(relative);
          for (int n = 1;; ++n) {
            std::string name = n == 1 ? base : base + "-" + std::to_string(n);
            std::string candidate = join_relative_paths(parent, name);
            candidate = file_name.ends_with(".md") && last_segment(candidate).find('.') == std::string::npos
                            ? ensure_markdown_file_name(candidate)
                            : to_forward_slashes(candidate);
            if (candidate == relative) break;
            ZARVO_TRY_ASSIGN(ManuscriptPlace resolved, open_manuscript_place(state, candidate, true));
            if (place_present(resolved)) continue;
            if (place_present(target)) {
              if (auto moved = rename_beneath(target.parent.fd, target.name, resolved.parent.fd, resolved.name);
                  !moved.ok()) {
                if (place_present(resolved)) continue;
                return std::move(moved).take_error();
              }
            }
            target = std::move(resolved);
            new_path = candidate;
            break;
          }
        }
      }
    }
  }

  Json metadata = request.metadata && request.metadata->is_object() ? *request.metadata : Json::object();
  if (title) metadata["title"] = *title;
  if (!place_present(target) && (metadata.contains("packageKind") || metadata.contains("kind"))) {
    std::string kind = json_non_empty_string(metadata, "packageKind")
                           .value_or(json_non_empty_string(metadata, "kind").value_or("post"));
    std::string package_title = title.value_or(file_title_or_untitled(new_path));
    ZARVO_TRY_STATUS(make_folder_at(target.parent.fd, target.name));
    ZARVO_TRY_ASSIGN(OwnedFd folder, open_place_folder(target));
    ZARVO_TRY_STATUS(create_manuscript_package(HeldFolder::adopt(std::move(folder), target.path), request.content, kind,
                                               package_title));
  }
  Json answer = {{"content", request.content},
                 {"newPath", new_path},
                 {"success", true},
                 {"title", title ? Json(*title) : Json(nullptr)}};
  if (place_package_folder(target, package_held)) {
    // The package's own files are written through the package folder
    // judged above, opened beneath its parent.
    std::string name = is_valid_utf8(target.name) ? target.name : std::string();
    const PackageFolder package = package_folder(std::move(package_held), target.path);
    ZARVO_TRY_ASSIGN(auto synced,
                     sync_package_after_save(&state, package, name, request.content, metadata, request.source));
    answer["state"] = std::move(synced.first);
    answer["script"] = std::move(synced.second);
    return answer;
  }
  ZARVO_TRY_STATUS(write_place_text(target, request.content));
  return answer;
}

Result<Json> manuscripts_save(AppState& state, const Json& payload) {
  ManuscriptSaveRequest request;
  request.path = json_non_empty_string(payload, "path").value_or("");
  request.content = json_non_empty_string(payload, "content").value_or("");
  if (const Json* metadata = find_member(payload, "metadata"); metadata && metadata->is_object())
    request.metadata = *metadata;
  request.source = "user";
  request.base_sha256 = json_non_empty_string(payload, "baseSha256");
  return save_manuscript_content(state, request);
}

}  // namespace zarvo
