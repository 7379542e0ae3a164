// Manuscript, package and theme paths. Paths handed in from outside are
// checked twice: lexically against the root, then through any symbolic link
// on the way, since a link inside the root may point anywhere.
#include "helpers/manuscript_paths.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <system_error>

#include "helpers/file_utils.h"
#include "helpers/folder_files.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr const char* kOutsideRoot = "Path is outside manuscripts root";

fs::path without_trailing_separator(fs::path p) {
  while (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
  return p;
}

bool lexically_within(const fs::path& root, const fs::path& candidate) {
  auto r = root.begin(), c = candidate.begin();
  for (; r != root.end(); ++r) {
    if (r->empty()) continue;
    while (c != candidate.end() && c->empty()) ++c;
    if (c == candidate.end() || *r != *c) return false;
    ++c;
  }
  return true;
}

// Whether following every link between `root` and `candidate` stays in the
// root. A dangling link counts too: writing through it would create its
// target wherever that is.
bool links_stay_within(const fs::path& root, const fs::path& candidate) {
  std::error_code ec;
  fs::path real_root = fs::weakly_canonical(root, ec);
  if (ec) return false;
  fs::path rel = candidate.lexically_relative(root);
  fs::path walk = root;
  for (const fs::path& part : rel) {
    if (part.empty() || part == ".") continue;
    walk /= part;
    fs::file_status st = fs::symlink_status(walk, ec);
    if (ec || !fs::exists(st)) return true;  // nothing further on disk to follow
    if (!fs::is_symlink(st)) continue;
    fs::path target = fs::read_symlink(walk, ec);
    if (ec) return false;
    fs::path resolved = fs::weakly_canonical(target.is_absolute() ? target : walk.parent_path() / target, ec);
    if (ec || !lexically_within(real_root, resolved.lexically_normal())) return false;
  }
  return true;
}

bool has_drive_or_unc_prefix(std::string_view path) {
  if (starts_with(path, "\\\\")) return true;
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

std::string single_name(std::string_view name) {
  bool unsafe = name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
                name.find('\\') != std::string_view::npos;
  // Room for the longest suffix added to it (".master.html").
  return unsafe ? sanitize_file_name(name, std::string_view(".master.html").size()) : std::string(name);
}

fs::path themes_dir(const fs::path& path) { return find_manuscripts_root(path) / "themes"; }

}  // namespace

Result<fs::path> resolve_path_under_manuscripts_root(const fs::path& root, std::string_view path) {
  // The file system would end the name at the first NUL: another file than
  // the one named.
  if (path.find('\0') != std::string_view::npos) return Error{"稿件路径不能包含空字符"};
  fs::path candidate;
  fs::path given(path);
  if (given.is_absolute()) {
    candidate = given;
  } else {
    if (has_drive_or_unc_prefix(path)) return Error{kOutsideRoot};
    std::string normal = to_forward_slashes(path);
    if (normal.empty()) return root;
    candidate = root / normal;
  }
  fs::path lexical = without_trailing_separator(candidate.lexically_normal());
  fs::path normal_root = without_trailing_separator(root.lexically_normal());
  if (!lexically_within(normal_root, lexical)) return Error{kOutsideRoot};
  if (!links_stay_within(normal_root, lexical)) return Error{kOutsideRoot};
  return lexical;
}

HeldFolder package_folder_for_reads(const fs::path& folder) {
  constexpr std::string_view kOpened = "/proc/self/fd/";
  const std::string& text = folder.native();
  if (!text.starts_with(kOpened)) return hold_folder_for_reads(folder);
  const size_t end = std::min(text.find('/', kOpened.size()), text.size());
  int number = -1;
  const auto [stop, error] = std::from_chars(text.data() + kOpened.size(), text.data() + end, number);
  if (error != std::errc() || stop != text.data() + end || number < 0) return HeldFolder();
  struct stat info {};
  if (::fstat(number, &info) != 0 || !S_ISDIR(info.st_mode)) return HeldFolder();
  HeldFolder opened = HeldFolder::adopt(OwnedFd(::fcntl(number, F_DUPFD_CLOEXEC, 0)), text.substr(0, end));
  if (!opened.held() || end == text.size()) return opened;
  const fs::path inner = fs::path(text.substr(end + 1)).lexically_normal();
  return is_beneath_path(inner) ? held_subfolder(opened, inner) : HeldFolder();
}

bool has_package_manifest(const HeldFolder& package) { return package.held() && package.is_file("manifest.json"); }

bool has_package_manifest(const fs::path& folder) { return has_package_manifest(package_folder_for_reads(folder)); }

std::optional<std::string> read_package_kind(const HeldFolder& package) {
  if (!has_package_manifest(package)) return std::nullopt;
  return manifest_package_kind(read_json_beneath(package, "manifest.json", kPackageManifestBytes).value_or(Json()));
}

std::optional<std::string> read_package_kind(const fs::path& folder) {
  return read_package_kind(package_folder_for_reads(folder));
}

std::optional<std::string> manifest_package_kind(const Json& manifest) {
  auto kind = json_non_empty_string(manifest, "packageKind");
  if (!kind) kind = json_non_empty_string(manifest, "kind");
  if (!kind) return std::nullopt;
  std::string lowered = text_ascii_lower(trim_text(*kind));
  if (lowered.empty()) return std::nullopt;
  return lowered;
}

fs::path package_entry_path(const fs::path& folder, const Json* manifest) {
  if (manifest != nullptr && manifest->is_object()) {
    auto it = manifest->find("entry");
    if (it != manifest->end() && it->is_string()) {
      const std::string& entry = it->get_ref<const std::string&>();
      if (!is_blank(entry)) {
        if (auto safe = safe_relative_path(entry)) return folder / *safe;
      }
    }
  }
  return folder / "content.md";
}

fs::path package_master_html_path(const fs::path& folder, std::string_view name) {
  return folder / "masters" / (single_name(name) + ".master.html");
}

fs::path package_page_html_path(const fs::path& folder, std::string_view name) {
  return folder / "pages" / (single_name(name) + ".html");
}

namespace {

// A path beneath an opened folder's own name ("/proc/self/fd/<n>/…") as the
// same path beneath the place that folder lies now: the roots above a
// package are found from where it is.
fs::path beneath_opened_folder(const fs::path& path) {
  constexpr std::string_view kOpened = "/proc/self/fd/";
  const std::string& text = path.native();
  if (!text.starts_with(kOpened)) return path;
  const size_t end = text.find('/', kOpened.size());
  std::error_code ec;
  fs::path real = fs::read_symlink(text.substr(0, end), ec);
  if (ec || !real.is_absolute()) return path;
  return end == std::string::npos ? real : real / text.substr(end + 1);
}

}  // namespace

fs::path find_manuscripts_root(const fs::path& path) {
  fs::path given = without_trailing_separator(beneath_opened_folder(path));
  std::error_code ec;
  fs::path start = given;
  if (!fs::is_directory(given, ec) && given.has_parent_path()) start = given.parent_path();
  for (fs::path cur = start;;) {
    if (cur.filename() == "manuscripts") return cur.has_parent_path() ? cur.parent_path() : cur;
    if (!cur.has_parent_path() || cur.parent_path() == cur) break;
    cur = cur.parent_path();
  }
  return start.has_parent_path() ? start.parent_path() : start;
}

fs::path richpost_theme_index_path(const fs::path& path) { return themes_dir(path) / "index.json"; }
fs::path richpost_themes_registry_path(const fs::path& path) { return themes_dir(path) / "richpost-themes.json"; }
fs::path richpost_theme_template_path(const fs::path& path) { return themes_dir(path) / "richpost-theme-template.md"; }
fs::path richpost_theme_dir(const fs::path& path, std::string_view theme_id) {
  return themes_dir(path) / single_name(theme_id);
}
fs::path richpost_theme_file_path(const fs::path& path, std::string_view theme_id) {
  std::string id = single_name(theme_id);
  return themes_dir(path) / id / (id + ".json");
}
fs::path richpost_theme_assets_dir(const fs::path& path, std::string_view theme_id) {
  return richpost_theme_dir(path, theme_id) / "assets";
}
fs::path richpost_theme_masters_dir(const fs::path& path, std::string_view theme_id) {
  return richpost_theme_dir(path, theme_id) / "masters";
}
fs::path richpost_theme_master_path(const fs::path& path, std::string_view theme_id, std::string_view name) {
  return richpost_theme_masters_dir(path, theme_id) / (single_name(name) + ".master.html");
}
fs::path richpost_layout_tokens_path(const fs::path& path, std::string_view theme_id) {
  return richpost_theme_dir(path, theme_id) / "layout.tokens.json";
}

}  // namespace zarvo
