// Confining a workspace tool's path to one root, and the listings the
// workspace tools share.
#include "session/workspace_tool_paths.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>
#include <utility>

#include "app_state/session_lookup.h"
#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "helpers/prompt_resources.h"
#include "helpers/text_basics.h"
#include "records/chat_records.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kBuiltinPrefix = "builtin-skills/";

std::string forward_slashes(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

bool path_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec) && !ec;
}

std::optional<fs::path> canonical_path(const fs::path& path) {
  std::error_code ec;
  fs::path out = fs::canonical(path, ec);
  if (ec) return std::nullopt;
  return out;
}

// Whole-component prefix: "/a/bc" is not inside "/a/b". Equal counts.
bool starts_with_components(const fs::path& target, const fs::path& root) {
  auto t = target.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++t) {
    if (r->empty()) continue;  // a trailing separator of the root
    if (t == target.end() || *t != *r) return false;
  }
  return true;
}

bool has_parent_step(const fs::path& path) {
  return std::any_of(path.begin(), path.end(), [](const fs::path& part) { return part == ".."; });
}

// A target that does not exist yet is placed by the real path of its
// deepest existing ancestor: a link inside the root that points elsewhere
// cannot carry a new file out of it. A ".." in the part still to be made is
// never inside.
std::optional<fs::path> real_path_of_new_target(const fs::path& target) {
  fs::path ancestor = target;
  fs::path rest;
  while (!path_exists(ancestor)) {
    if (!ancestor.has_relative_path()) return std::nullopt;
    rest = rest.empty() ? ancestor.filename() : ancestor.filename() / rest;
    ancestor = ancestor.parent_path();
  }
  if (has_parent_step(rest)) return std::nullopt;
  auto real = canonical_path(ancestor);
  if (!real) return std::nullopt;
  return rest.empty() ? *real : *real / rest;
}

// The target in the form it was compared in, when it lies inside the root.
std::optional<fs::path> contained_path(const fs::path& target, const fs::path& root) {
  auto real_root = canonical_path(root);
  if (!real_root) {
    // Nothing on disk to resolve against: both sides as written, with ".."
    // steps folded so they cannot walk out of the root unseen.
    fs::path t = target.lexically_normal();
    if (has_parent_step(t) || !starts_with_components(t, root.lexically_normal())) return std::nullopt;
    return t;
  }
  std::optional<fs::path> real_target = path_exists(target) ? canonical_path(target) : real_path_of_new_target(target);
  if (!real_target || !starts_with_components(*real_target, *real_root)) return std::nullopt;
  return real_target;
}

Result<fs::path> contain_or_refuse(const fs::path& target, const fs::path& root, const char* refusal) {
  auto inside = contained_path(target, root);
  if (!inside) return make_error(refusal, ErrorKind::Refused);
  return *inside;
}

std::string last_component_text(const std::string& dir) {
  std::string text = dir;
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return trim_text(fs::path(text).filename().string());
}

Result<fs::path> resolve_in_package(const fs::path& root, const std::string& text) {
  fs::path target;
  if (fs::path(text).is_absolute()) {
    target = text;
  } else {
    std::string rest = forward_slashes(text);
    std::string name = last_component_text(root.string());
    if (!name.empty()) {
      std::string themed = "themes/" + name + "/";
      std::string plain = name + "/";
      if (rest.starts_with(themed)) rest.erase(0, themed.size());
      else if (rest.starts_with(plain)) rest.erase(0, plain.size());
    }
    target = root / rest;
  }
  return contain_or_refuse(target, root, "path is outside currentPackageRoot");
}

Result<fs::path> resolve_in_space(AppState& state, const std::string& text) {
  ZARVO_TRY_ASSIGN(fs::path root, workspace_root(state));
  fs::path target = fs::path(text).is_absolute() ? fs::path(text) : root / text;
  return contain_or_refuse(target, root, "path is outside currentSpaceRoot");
}

}  // namespace

Result<fs::path> resolve_workspace_tool_path_among(AppState& state, const std::optional<std::string>& session_id,
                                                   const std::string& path_text,
                                                   const std::vector<fs::path>& builtin_candidates) {
  const std::string text = trim_text(path_text);
  if (text.empty()) return make_error("path is required");
  if (session_id) {
    auto dir = session_working_directory(state, *session_id);
    if (dir.ok() && dir.value()) return resolve_in_package(*dir.value(), text);
  }
  const std::string normalized = forward_slashes(text);
  if (!normalized.starts_with(kBuiltinPrefix) || builtin_candidates.empty()) return resolve_in_space(state, text);
  const std::string rest = normalized.substr(kBuiltinPrefix.size());
  const fs::path* root = &builtin_candidates.front();
  for (const auto& candidate : builtin_candidates) {
    if (path_exists(candidate / rest)) {
      root = &candidate;
      break;
    }
  }
  return contain_or_refuse(*root / rest, *root, "path is outside builtin-skills");
}

Result<fs::path> resolve_workspace_tool_path(AppState& state, const std::optional<std::string>& session_id,
                                             const std::string& path_text) {
  return resolve_workspace_tool_path_among(state, session_id, path_text, locate_builtin_skills_dir());
}

Result<std::optional<fs::path>> session_working_directory(AppState& state, const std::string& session_id) {
  auto found = with_store(state, [&](const AppStore& store) {
    std::optional<fs::path> out;
    const ChatSessionRecord* session = find_chat_session(std::as_const(store), session_id);
    if (!session || !session->metadata || !session->metadata->is_object()) return out;
    auto it = session->metadata->find("workingDirectory");
    if (it == session->metadata->end() || !it->is_string()) return out;
    std::string text = trim_text(it->get_ref<const std::string&>());
    if (!text.empty() && path_exists(text)) out = fs::path(text);
    return out;
  });
  ZARVO_TRY_ASSIGN(std::optional<fs::path> dir, std::move(found));
  if (!dir) return std::optional<fs::path>{};
  // The model and local programs can rewrite a session's working directory;
  // it widens nothing: only a folder inside the current workspace counts.
  auto root = workspace_root(state);
  auto real_root = root.ok() ? canonical_path(root.value()) : std::nullopt;
  auto real_dir = canonical_path(*dir);
  if (!real_root || !real_dir || !starts_with_components(*real_dir, *real_root)) return std::optional<fs::path>{};
  return dir;
}

uint64_t tool_arg_limit(const Json& args, const std::string& key, uint64_t fallback, uint64_t max_value) {
  uint64_t value = fallback;
  if (args.is_object()) {
    auto it = args.find(key);
    if (it != args.end() && it->is_number_unsigned()) value = it->get<uint64_t>();
    else if (it != args.end() && it->is_number_integer() && it->get<int64_t>() >= 0) value = it->get<int64_t>();
  }
  return std::clamp<uint64_t>(value, 1, std::max<uint64_t>(max_value, 1));
}

Result<std::vector<Json>> list_directory_entries(const HeldFolder& dir, size_t limit) {
  ZARVO_TRY_ASSIGN(std::vector<FolderEntry> listed, dir.entries());
  std::vector<Json> entries;
  for (const FolderEntry& entry : listed) {
    const mode_t mode = entry.info.st_mode;
    entries.push_back(Json{{"kind", S_ISDIR(mode)   ? "dir"
                                    : S_ISLNK(mode) ? "link"
                                                    : "file"},
                           {"name", utf8_lossy(entry.name)},
                           {"path", utf8_lossy(dir.shown(entry.name).string())}});
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Json& a, const Json& b) {
    return a["name"].get_ref<const std::string&>() < b["name"].get_ref<const std::string&>();
  });
  if (entries.size() > limit) entries.resize(limit);
  return entries;
}

Status reject_parent_traversal(const std::string& path_text) {
  if (has_parent_step(fs::path(path_text)))
    return make_error("parent directory traversal is not allowed", ErrorKind::Refused);
  return ok_status();
}

Result<Json> read_directory_answer(const HeldFolder& dir, size_t limit) {
  ZARVO_TRY_ASSIGN(std::vector<Json> entries, list_directory_entries(dir, limit));
  std::string listing;
  for (const auto& entry : entries) {
    auto name = entry.find("name");
    if (name == entry.end() || !name->is_string()) continue;
    auto kind = entry.find("kind");
    if (!listing.empty()) listing += '\n';
    listing += "- " + name->get<std::string>() + " (" +
               (kind != entry.end() && kind->is_string() ? kind->get<std::string>() : std::string("unknown")) + ")";
  }
  if (listing.empty()) listing = "(empty)";
  const std::string path = utf8_lossy(dir.path().string());
  std::string content = "This path is a directory, not a readable file. Use List(path=\"" + path +
                        "\") to inspect it, then call Read(path=\"<one concrete file path>\"). For knowledge "
                        "material folders, start with meta.json and the main transcript/content file when "
                        "present.\n\nEntries:\n" +
                        listing;
  return Json{{"content", std::move(content)},
              {"entries", std::move(entries)},
              {"isDirectory", true},
              {"kind", "directory"},
              {"message", "Read received a directory path. Choose a concrete file from entries and call Read again."},
              {"nextAction", "Read one concrete file path, such as meta.json or the transcript/content file."},
              {"path", path}};
}

}  // namespace zarvo
