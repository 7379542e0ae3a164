// Virtual roots and asset reference paths.
#include "file_refs/virtual_paths.h"

#include <array>
#include <string>

#include "app_state/workspace.h"
#include "file_refs/file_reference.h"
#include "helpers/text_basics.h"
#include "file_refs/asset_url.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

struct VirtualRoot {
  std::string_view scheme;
  Result<fs::path> (*lookup)(AppState& state);
};

Result<fs::path> manuscripts_root(AppState& state) { return resolve_manuscript_path(state, ""); }

constexpr std::array<VirtualRoot, 6> kVirtualRoots{{
    {"workspace", workspace_root},
    {"knowledge", workspace_knowledge_dir},
    {"media", workspace_media_dir},
    {"cover", workspace_cover_dir},
    {"torvane", workspace_torvane_dir},
    {"manuscripts", manuscripts_root},
}};

// A NUL byte ends a path for the system, so a path holding one names the
// part before it while its kind would be read from the text after it.
bool holds_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

bool is_drive_absolute(std::string_view text) {
  return text.size() >= 3 && ((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z')) &&
         text[1] == ':' && (text[2] == '/' || text[2] == '\\');
}

}  // namespace

std::optional<Result<fs::path>> resolve_virtual_path(AppState& state, std::string_view text) {
  auto split = split_scheme(text);
  if (!split) return std::nullopt;
  for (const VirtualRoot& root : kVirtualRoots) {
    if (root.scheme != split->first) continue;
    auto folder = root.lookup(state);
    if (!folder.ok()) return Result<fs::path>(std::move(folder).take_error());
    auto relative = normalize_virtual_relative_path(split->second);
    if (!relative) return Result<fs::path>(Error{"虚拟路径不安全", ErrorKind::Refused});
    if (holds_nul(split->second) || holds_nul(*relative)) return Result<fs::path>(Error{kInvalidPathText});
    if (relative->empty()) return Result<fs::path>(*folder);
    return Result<fs::path>(*folder / *relative);
  }
  return std::nullopt;
}

bool names_no_local_file(const fs::path& path) {
  const std::string& text = path.native();
  if (is_drive_absolute(text)) return true;
  if (text.size() < 2) return false;
  if (text[0] == '\\' && text[1] == '\\') return true;
  return text[0] == '/' && text[1] == '/' && (text.size() == 2 || text[2] != '/');
}

std::optional<fs::path> asset_reference_path(std::string_view text) {
  if (holds_nul(text)) return std::nullopt;
  auto path = asset_url_to_local_path(text);
  if (!path || holds_nul(path->native())) return std::nullopt;
  std::error_code ec;
  if (fs::exists(*path, ec)) return path;
  std::string_view trimmed = trim_view(text);
  if (trimmed.find('%') == std::string_view::npos) return path;
  std::string decoded = percent_decode(trimmed);
  if (!is_valid_utf8(decoded)) return path;
  std::string_view again = trim_view(decoded);
  if (again.empty() || again == trimmed) return path;
  if (is_drive_absolute(again) || again.front() == '/' || again.front() == '\\') {
    if (holds_nul(again)) return std::nullopt;
    return asset_url_to_local_path(again);
  }
  return path;
}

}  // namespace zarvo
