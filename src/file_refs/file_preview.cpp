// Reference resolution with its log stages, and the file preview.
#include "file_refs/file_preview.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "app_state/workspace.h"
#include "file_refs/file_confinement.h"
#include "file_refs/file_ref_log.h"
#include "file_refs/file_reference.h"
#include "file_refs/preview_types.h"
#include "file_refs/virtual_paths.h"
#include "helpers/folder_files.h"
#include "helpers/manuscript_paths.h"
#include "helpers/text_basics.h"
#include "helpers/text_encodings.h"
#include "helpers/text_paths.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

struct PathFacts {
  bool exists = false;
  bool is_file = false;
  bool is_dir = false;
  uint64_t size = 0;
};

// Links followed, as the preview and the stages describe the file reached.
PathFacts path_facts(const fs::path& path) {
  PathFacts facts;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return facts;
  facts.exists = true;
  facts.is_file = S_ISREG(info.st_mode);
  facts.is_dir = S_ISDIR(info.st_mode);
  facts.size = static_cast<uint64_t>(info.st_size);
  return facts;
}

Json candidate_detail(const fs::path& path, bool with_kind, bool with_absolute) {
  PathFacts facts = path_facts(path);
  Json detail{{"candidate", shorten_path_for_log(path)}, {"exists", facts.exists}};
  if (with_kind) {
    detail["isFile"] = facts.is_file;
    detail["isDir"] = facts.is_dir;
  }
  if (with_absolute) {
    detail["isAbsolute"] = path.is_absolute();
    detail["isRelative"] = !path.is_absolute();
  }
  return detail;
}

// The folders a bare relative name is tried under, in order; a folder whose
// lookup fails is left out.
std::vector<fs::path> relative_roots(AppState& state) {
  std::vector<fs::path> roots;
  for (auto root : {resolve_manuscript_path(state, ""), workspace_media_dir(state), workspace_cover_dir(state),
                    workspace_root(state)}) {
    if (root.ok()) roots.push_back(*root);
  }
  return roots;
}

Result<fs::path> confined(AppState& state, const fs::path& path) {
  ZARVO_TRY_STATUS(check_confined_name(state, path));
  return path;
}

// The text of a small text file the confinement admits, read through what
// was opened and judged; none for anything else.
std::optional<std::string> small_text(AppState& state, const fs::path& target,
                                      const std::optional<std::string>& extension) {
  // Only regular files (opened without blocking, so a named pipe is refused).
  auto opened = open_confined_file(state, target);
  if (!opened.ok() || opened->size > kPreviewTextLimit) return std::nullopt;
  auto read = read_opened_file(*opened, kPreviewTextLimit);
  if (!read.ok()) return std::nullopt;
  std::string text = std::move(read).value();
  if (!is_valid_utf8(text)) return std::nullopt;
  if (extension == "md" || extension == "markdown") {
    if (auto parts = parse_front_matter(text)) return parts->second;
    return replace_all(text, "\r\n", "\n");
  }
  return text;
}

struct PreviewTarget {
  fs::path target;
  bool is_package = false;
  std::string package_title;
};

// A package's manifest and entry are read beneath the package held, no link
// followed: a link the agent's commands left at either names no file of the
// person's in the preview.
PreviewTarget preview_target(const fs::path& item) {
  PreviewTarget out{item};
  std::string folder_name = item.filename().native();
  if (!is_valid_utf8(folder_name)) return out;
  const HeldFolder package = package_folder_for_reads(item);
  if (!has_package_manifest(package)) return out;
  std::optional<Json> manifest = read_json_beneath(package, "manifest.json", kPackageManifestBytes);
  fs::path relative = package_entry_path(fs::path(), manifest ? &*manifest : nullptr);
  if (!package.is_file(relative)) {
    relative = "content.md";
    if (!package.is_file(relative)) return out;
  }
  std::string inner = is_valid_utf8(relative.native()) ? relative.native() : std::string("content.md");
  return PreviewTarget{item / relative, true, folder_name + " / " + inner};
}

Json web_link_preview(const std::string& source) {
  auto extension = file_extension_lower(source);
  auto mime = preview_mime_type(extension);
  return Json{{"success", true},
              {"isLocal", false},
              {"exists", true},
              {"isDirectory", false},
              {"absolutePath", nullptr},
              {"localPathCandidate", nullptr},
              {"resolvedUrl", source},
              {"title", source},
              {"extension", extension ? Json(*extension) : Json()},
              {"kind", preview_kind(extension, false)},
              {"mimeType", mime ? Json(*mime) : Json()},
              {"sizeBytes", nullptr},
              {"previewText", nullptr}};
}

}  // namespace

std::string asset_url_for_path(const fs::path& path) {
  return "zarvo-asset://asset/" + percent_encode(replace_all(path.native(), "\\", "/"));
}

std::string preview_title(std::string_view trimmed_source, const fs::path& target) {
  std::string name = target.filename().native();
  if (!name.empty() && is_valid_utf8(name)) return name;
  return std::string(trimmed_source);
}

Result<fs::path> resolve_file_preview(AppState& state, std::string_view reference) {
  if (auto virtual_path = resolve_virtual_path(state, reference)) {
    if (!virtual_path->ok()) return std::move(*virtual_path).take_error();
    const fs::path& candidate = **virtual_path;
    log_file_path_resolution(state, "virtual-resource", reference, candidate_detail(candidate, true, false));
    if (path_facts(candidate).exists) return confined(state, candidate);
  }
  auto candidate = asset_reference_path(reference);
  if (!candidate) return Error{kInvalidPathText};
  const bool foreign = names_no_local_file(*candidate);
  Json detail = candidate_detail(*candidate, true, true);
  if (foreign) detail["exists"] = detail["isFile"] = detail["isDir"] = false;
  log_file_path_resolution(state, "local-candidate", reference, detail);
  if (detail["exists"].get<bool>()) return confined(state, *candidate);
  if (candidate->is_relative() && !foreign) {
    std::vector<fs::path> roots = relative_roots(state);
    Json scanned = Json::array();
    for (const fs::path& root : roots) {
      PathFacts facts = path_facts(root / *candidate);
      scanned.push_back(Json{{"root", shorten_path_for_log(root)},
                             {"candidate", shorten_path_for_log(root / *candidate)},
                             {"exists", facts.exists},
                             {"isFile", facts.is_file},
                             {"isDir", facts.is_dir}});
    }
    log_file_path_resolution(state, "relative-root-scan", reference,
                             Json{{"candidate", shorten_path_for_log(*candidate)}, {"roots", scanned}});
    for (const fs::path& root : roots) {
      fs::path joined = root / *candidate;
      if (!path_facts(joined).exists) continue;
      log_file_path_resolution(state, "relative-root-hit", reference, candidate_detail(joined, true, false));
      return confined(state, joined);
    }
  }
  Json missing = candidate_detail(*candidate, false, true);
  if (foreign) missing["exists"] = false;
  log_file_path_resolution(state, "not-found", reference, missing);
  return Error{"文件不存在", ErrorKind::NotFound};
}

Result<Json> build_file_preview(AppState& state, std::string_view source_text) {
  std::string source = trim_text(source_text);
  if (source.empty()) return Error{"路径为空"};
  if (starts_with(source, "http://") || starts_with(source, "https://")) return web_link_preview(source);
  fs::path item;
  if (auto virtual_path = resolve_virtual_path(state, source)) {
    if (!virtual_path->ok()) return std::move(*virtual_path).take_error();
    item = **virtual_path;
  } else {
    auto local = asset_reference_path(source);
    if (!local) return Error{kInvalidPathText};
    item = *local;
  }
  auto scheme = split_scheme(source);
  if (!path_facts(item).exists && scheme && scheme->first == "workspace") {
    auto relative = normalize_virtual_relative_path(scheme->second);
    auto manuscripts = resolve_manuscript_path(state, "");
    if (relative && manuscripts.ok()) {
      fs::path fallback = relative->empty() ? *manuscripts : *manuscripts / *relative;
      if (path_facts(fallback).exists) item = fallback;
    }
  }
  // A plain relative path (as a card names a file of the workspace) is
  // never the app's own folder's: the first of the workspace's folders that
  // holds it, else the workspace's, where it is then not found.
  if (item.is_relative() && !scheme && !names_no_local_file(item)) {
    std::vector<fs::path> roots = relative_roots(state);
    auto held =
        std::find_if(roots.begin(), roots.end(), [&](const fs::path& r) { return path_facts(r / item).exists; });
    ZARVO_TRY_ASSIGN(fs::path workspace, workspace_root(state));
    item = (held != roots.end() ? *held : workspace) / item;
  }
  // Judged before anything about the item is told, so a missing file outside
  // answers the same as an existing one.
  const bool foreign = names_no_local_file(item);
  if (!foreign) ZARVO_TRY_STATUS(check_confined_name(state, item));
  PreviewTarget target = foreign ? PreviewTarget{item} : preview_target(item);
  if (target.is_package) ZARVO_TRY_STATUS(check_confined_name(state, target.target));
  PathFacts facts = foreign ? PathFacts{} : path_facts(target.target);
  auto extension = file_extension_lower(target.target.native());
  std::string kind = target.is_package ? "manuscript" : std::string(preview_kind(extension, true));
  auto mime = preview_mime_type(extension);
  std::string path_text = utf8_lossy(target.target.native());
  Json preview{{"success", true},
               {"isLocal", true},
               {"exists", facts.exists},
               {"isDirectory", facts.is_dir},
               {"absolutePath", path_text},
               {"localPathCandidate", path_text},
               {"resolvedUrl", ""},
               {"title", target.is_package ? target.package_title : preview_title(source, target.target)},
               {"extension", extension ? Json(*extension) : Json()},
               {"kind", kind},
               {"mimeType", mime ? Json(*mime) : Json()},
               {"sizeBytes", facts.exists ? Json(facts.size) : Json()},
               {"previewText", nullptr}};
  if (facts.exists && !facts.is_dir) {
    if (kind == "text" || kind == "html" || kind == "manuscript") {
      if (auto text = small_text(state, target.target, extension)) preview["previewText"] = *text;
    }
    preview["resolvedUrl"] = asset_url_for_path(target.target);
  }
  return preview;
}

}  // namespace zarvo
