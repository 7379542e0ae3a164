// Choosing the pattern, walking, and collecting the hits of one workspace
// search. The whole walk is collected and sorted before the first hit, so
// the hits do not depend on the order the folders list their entries.
#include "tools/workspace_search/workspace_search.h"

#include <sys/stat.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "helpers/folder_files.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/unicode_lower.h"
#include "session/workspace_tool_paths.h"
#include "tools/workspace_search/bounded_options.h"
#include "tools/workspace_search/glob_pattern.h"
#include "tools/workspace_search/workspace_files.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kAllFiles = "**/*";

constexpr std::string_view kSearchableExtensions[] = {"c",    "h",    "md",   "js",   "ts",   "rs",      "py",
                                                      "txt",  "yml",  "csv",  "tsv",  "srt",  "vtt",     "htm",
                                                      "xml",  "jsx",  "tsx",  "css",  "cpp",  "hpp",     "json",
                                                      "yaml", "html", "toml", "scss", "java", "markdown"};

bool has_drive_or_network_prefix(std::string_view pattern) {
  const bool drive = pattern.size() >= 2 && pattern[1] == ':' &&
                     ((pattern[0] >= 'a' && pattern[0] <= 'z') || (pattern[0] >= 'A' && pattern[0] <= 'Z'));
  return drive || pattern.starts_with("//");
}

bool has_parent_component(std::string_view pattern) {
  size_t start = 0;
  while (start <= pattern.size()) {
    size_t end = pattern.find('/', start);
    if (end == std::string_view::npos) end = pattern.size();
    if (pattern.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

bool starts_with_components(const fs::path& target, const fs::path& root) {
  auto t = target.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++t) {
    if (r->empty()) continue;
    if (t == target.end() || *t != *r) return false;
  }
  return true;
}

Result<std::string> pattern_from_path(const WorkspacePathResolver& resolve, const fs::path& root,
                                      const std::string& path_text) {
  ZARVO_TRY_ASSIGN(fs::path resolved, resolve(path_text));
  if (!starts_with_components(resolved, root))
    return make_error("path is outside currentSpaceRoot: " + resolved.string(), ErrorKind::Refused);
  std::string relative = resolved.lexically_relative(root).generic_string();
  if (relative == ".") relative.clear();
  if (relative.empty()) return std::string(kAllFiles);
  // Looked at with no link followed, as the walk goes: a link there is no
  // folder to search below.
  fs::path normal = resolved.lexically_normal();
  if (!normal.has_filename()) normal = normal.parent_path();
  const std::optional<struct stat> info = entry_at_real_path(normal);
  if (!info || !S_ISDIR(info->st_mode)) return relative;
  while (!relative.empty() && relative.back() == '/') relative.pop_back();
  return relative + "/" + std::string(kAllFiles);
}

Result<std::string> choose_pattern(const WorkspacePathResolver& resolve, const fs::path& root, const Json& payload) {
  std::string pattern;
  if (auto given = json_non_empty_string(payload, "pattern")) {
    pattern = replace_all(*given, "\\", "/");
    if (pattern.starts_with("/") || has_drive_or_network_prefix(pattern))
      return make_error("absolute patterns are not allowed", ErrorKind::Refused);
    if (has_parent_component(pattern))
      return make_error("parent directory traversal is not allowed", ErrorKind::Refused);
  } else if (auto path_text = json_non_empty_string(payload, "path")) {
    ZARVO_TRY_ASSIGN(pattern, pattern_from_path(resolve, root, *path_text));
  }
  if (trim_view(pattern).empty()) pattern = kAllFiles;
  return pattern;
}

bool is_searchable(const std::string& relative_path) {
  const std::string extension = text_ascii_lower(fs::path(relative_path).extension().string());
  if (extension.size() < 2) return false;
  const std::string_view bare = std::string_view(extension).substr(1);
  return std::find(std::begin(kSearchableExtensions), std::end(kSearchableExtensions), bare) !=
         std::end(kSearchableExtensions);
}

class HitList {
 public:
  HitList(size_t limit, size_t snippet_chars) : limit_(limit), snippet_chars_(snippet_chars) {}

  bool full() const { return hits_.size() >= limit_; }
  void add_path_hit(const WorkspaceSearchFile& file) {
    hits_.push_back(Json{{"path", file.relative_path},
                         {"name", file.name},
                         {"matchType", "path"},
                         {"lineNumber", nullptr},
                         {"snippet", truncate_chars(file.relative_path, snippet_chars_)}});
  }
  void add_content_hit(const WorkspaceSearchFile& file, size_t line_number, std::string_view line) {
    hits_.push_back(Json{{"path", file.relative_path},
                         {"name", file.name},
                         {"matchType", "content"},
                         {"lineNumber", line_number},
                         {"snippet", truncate_chars(trim_view(line), snippet_chars_)}});
  }
  Json take() { return Json(std::move(hits_)); }

 private:
  size_t limit_;
  size_t snippet_chars_;
  std::vector<Json> hits_;
};

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

void search_lines(const WorkspaceSearchFile& file, std::string_view text, const std::string& query, HitList& hits) {
  // ASCII text lowers byte for byte, so the whole file is lowered once and
  // only the lines holding a match are visited; a query with a line break
  // could match across lines there, so it takes the line-by-line road.
  const bool whole_text = is_ascii(text) && query.find_first_of("\r\n") == std::string::npos;
  const std::string lowered = whole_text ? text_ascii_lower(text) : std::string();
  size_t next_match = whole_text ? lowered.find(query) : 0;
  size_t line_number = 0;
  size_t start = 0;
  while (start < text.size() && !hits.full()) {
    if (whole_text && next_match == std::string::npos) return;
    size_t end = text.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++line_number;
    const bool found =
        whole_text ? next_match < start + line.size() : unicode_lower(line).find(query) != std::string::npos;
    if (found) hits.add_content_hit(file, line_number, line);
    start = end + 1;
    if (whole_text && next_match < start) next_match = lowered.find(query, start);
  }
}

}  // namespace

Result<Json> search_workspace_with(const WorkspacePathResolver& resolve, const Json& payload) {
  auto query = json_non_empty_string(payload, "query");
  if (!query) return make_error(R"(Search(path="workspace://", query="...") requires query)");
  ZARVO_TRY_ASSIGN(fs::path root, resolve("."));
  ZARVO_TRY_ASSIGN(std::string pattern_text, choose_pattern(resolve, root, payload));
  auto pattern = GlobPattern::compile(pattern_text);
  if (!pattern) return make_error("invalid glob pattern: " + pattern.error());
  const size_t limit = json_bounded_usize(payload, "limit", 20, 100);
  const size_t snippet_chars = json_bounded_usize(payload, "snippetChars", 220, 800);
  const std::string lowered_query = unicode_lower(*query);

  std::vector<WorkspaceSearchFile> files;
  ZARVO_TRY_STATUS(collect_workspace_files(root, *pattern, files));
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.relative_path < b.relative_path; });

  HitList hits(limit, snippet_chars);
  for (const auto& file : files) {
    if (hits.full()) break;
    if (unicode_lower(file.relative_path).find(lowered_query) != std::string::npos ||
        unicode_lower(file.name).find(lowered_query) != std::string::npos) {
      hits.add_path_hit(file);
      if (hits.full()) break;
    }
    if (!is_searchable(file.relative_path)) continue;
    auto bytes = read_workspace_file(file, root);
    if (!bytes || !is_valid_utf8(*bytes)) continue;
    search_lines(file, *bytes, lowered_query, hits);
  }

  Json found = hits.take();
  return Json{{"scopeKind", "workspace"}, {"rootPath", utf8_lossy(root.string())}, {"pattern", pattern_text},
              {"query", *query},          {"totalMatches", found.size()},          {"hits", std::move(found)}};
}

Result<Json> search_workspace(AppState& state, const std::optional<std::string>& session_id, const Json& payload) {
  return search_workspace_with(
      [&](const std::string& path_text) { return resolve_workspace_tool_path(state, session_id, path_text); }, payload);
}

}  // namespace zarvo
