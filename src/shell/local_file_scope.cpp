// The local-file scope and byte ranges of the asset protocol.
#include "shell/local_file_scope.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "app_state/app_state.h"
#include "app_state/workspace.h"
#include "core/paths.h"
#include "file_refs/file_confinement.h"
#include "file_refs/picked_file.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

// Files that must never reach a page, wherever they lie.
constexpr std::string_view kRefusedNames[] = {"zarvo-state.json", "auth-state.json"};

// A special folder from user-dirs.dirs, else its usual name in the home folder.
fs::path user_dir_or(const fs::path& home, std::string_view name, std::string_view fallback) {
  return xdg_user_dir(name).value_or(home / fallback);
}

bool match_name(std::string_view name, std::string_view pattern) {
  // "*" within one path component; iterative wildcard match.
  size_t n = 0, p = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (p < pattern.size() && pattern[p] == name[n]) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::vector<std::string_view> split(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

bool match_parts(const std::vector<std::string_view>& path, size_t i, const std::vector<std::string_view>& pattern,
                 size_t j) {
  if (j == pattern.size()) return i == path.size();
  if (pattern[j] == "**") {
    for (size_t k = i; k <= path.size(); ++k)
      if (match_parts(path, k, pattern, j + 1)) return true;
    return false;
  }
  if (i == path.size() || !match_name(path[i], pattern[j])) return false;
  return match_parts(path, i + 1, pattern, j + 1);
}

// A file below the active space's root by its name, opened beneath the held
// root: each part from the root's descriptor with no link followed, so a
// folder of the workspace exchanged for a link, or the root moved, leads
// nowhere else. None where the name does not lie below the root; refused
// while the held root no longer stands at its path.
std::optional<Result<OpenedFile>> open_beneath_held_root(AppState& state, const fs::path& named) {
  // The root's path as last chosen, even when it no longer stands there.
  auto root_path = state.workspace_root_cache.with([](fs::path& path) { return path; });
  if (!root_path.ok() || root_path->empty()) return std::nullopt;
  const fs::path inner = named.lexically_relative(*root_path);
  if (inner.empty() || !is_beneath_path(inner)) return std::nullopt;
  // A root moved or deleted since it was held is not looked for again by
  // its name: what stands there now is not the folder chosen.
  auto root = held_workspace_root(state);
  if (!root.ok()) return Error{"refused: " + root.error(), ErrorKind::Refused};
  Result<OwnedFd> fd = root->open_file(inner, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (!fd.ok()) {
    if (fd.error_kind() == ErrorKind::NotFound) return Error{"not found: " + named.string(), ErrorKind::NotFound};
    return Error{"refused: " + fd.error(), ErrorKind::Refused};
  }
  struct stat info {};
  if (::fstat(fd->fd, &info) != 0 || !S_ISREG(info.st_mode))
    return Error{"not found: " + named.string(), ErrorKind::NotFound};
  // Opened without blocking only so that a pipe at the name cannot hold the
  // window; the file's reads block as any file's do.
  if (int flags = ::fcntl(fd->fd, F_GETFL); flags >= 0) ::fcntl(fd->fd, F_SETFL, flags & ~O_NONBLOCK);
  OpenedFile opened;
  std::error_code ec;
  opened.real_path = fs::read_symlink("/proc/self/fd/" + std::to_string(fd->fd), ec);
  if (ec) return Error{"refused: " + named.string() + ": " + ec.message(), ErrorKind::Refused};
  opened.size = static_cast<uint64_t>(info.st_size);
  opened.device = info.st_dev;
  opened.inode = info.st_ino;
  opened.file = std::move(*fd);
  return opened;
}

}  // namespace

ScopeFolders scope_folders_from_environment() {
  ScopeFolders folders;
  folders.home = home_dir();
  fs::path config = config_home_dir();
  folders.app_config = config / "com.zarvo.zarvo";
  folders.local_data = data_home_dir();
  folders.documents = user_dir_or(folders.home, "DOCUMENTS", "Documents");
  folders.downloads = user_dir_or(folders.home, "DOWNLOAD", "Downloads");
  folders.pictures = user_dir_or(folders.home, "PICTURES", "Pictures");
  folders.desktop = user_dir_or(folders.home, "DESKTOP", "Desktop");
  return folders;
}

std::vector<std::string> local_file_scope_patterns(const ScopeFolders& f) {
  auto under = [](const fs::path& base, std::string_view rest) {
    std::string text = base.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text + "/" + std::string(rest);
  };
  return {
      under(f.home, ".zarvo/**"),      under(f.home, ".zarvo.migrated-*/**"), under(f.app_config, "Zarvo/**"),
      under(f.local_data, "Zarvo/**"), under(f.documents, "Zarvo/**"),        under(f.documents, "**/Zarvo/**"),
      under(f.downloads, "Zarvo/**"),  under(f.pictures, "Zarvo/**"),         under(f.desktop, "Zarvo/**"),
  };
}

bool path_matches_scope_pattern(std::string_view path, std::string_view pattern) {
  return match_parts(split(path), 0, split(pattern), 0);
}

bool is_in_local_file_scope(const ScopeFolders& folders, const fs::path& real) {
  for (const auto& pattern : local_file_scope_patterns(folders)) {
    if (path_matches_scope_pattern(real.string(), pattern)) return true;
  }
  // Scope folders may themselves be symlinks; compare against their real form too.
  std::error_code ec;
  auto resolved = folders;
  for (fs::path* p : {&resolved.home, &resolved.app_config, &resolved.local_data, &resolved.documents,
                      &resolved.downloads, &resolved.pictures, &resolved.desktop}) {
    fs::path canonical = fs::weakly_canonical(*p, ec);
    if (!ec) *p = canonical;
  }
  for (const auto& pattern : local_file_scope_patterns(resolved)) {
    if (path_matches_scope_pattern(real.string(), pattern)) return true;
  }
  return false;
}

Result<fs::path> resolve_scoped_local_file(const ScopeFolders& folders, std::string_view url_path) {
  std::string decoded = percent_decode(url_path);
  if (decoded.empty() || decoded.front() != '/') decoded.insert(decoded.begin(), '/');
  if (decoded.find('\0') != std::string::npos) return Error{"refused: invalid path", ErrorKind::Refused};
  std::error_code ec;
  // Resolving first means ".." and symlinks are judged by where they really lead.
  fs::path real = fs::canonical(fs::path(decoded), ec);
  if (ec) return Error{"not found: " + decoded, ErrorKind::NotFound};
  if (!fs::is_regular_file(real, ec)) return Error{"not found: " + decoded, ErrorKind::NotFound};
  std::string name = real.filename().string();
  for (auto refused : kRefusedNames) {
    if (name == refused) return Error{"refused: " + real.string() + " is not shared with pages", ErrorKind::Refused};
  }
  if (is_in_local_file_scope(folders, real)) return real;
  return Error{"refused: " + real.string() + " is outside the folders the window may load", ErrorKind::Refused};
}

Result<OpenedFile> open_window_asset(AppState* state, const ScopeFolders& folders, std::string_view url_path) {
  if (!state) {
    ZARVO_TRY_ASSIGN(fs::path real, resolve_scoped_local_file(folders, url_path));
    ZARVO_TRY_ASSIGN(std::optional<OpenedFile> opened, open_real_path(real));
    if (!opened) return Error{"refused: " + real.string() + " changed while it was opened", ErrorKind::Refused};
    return std::move(*opened);
  }
  std::string decoded = percent_decode(url_path);
  if (decoded.empty() || decoded.front() != '/') decoded.insert(decoded.begin(), '/');
  if (decoded.find('\0') != std::string::npos) return Error{"refused: invalid path", ErrorKind::Refused};
  const fs::path named = fs::path(decoded).lexically_normal();
  std::optional<Result<OpenedFile>> beneath_root = open_beneath_held_root(*state, named);
  Result<OpenedFile> opened = beneath_root ? std::move(*beneath_root) : open_window_picked_file(*state, named);
  if (!opened.ok()) {
    if (beneath_root) return std::move(opened).take_error();
    // A folder or a device is as absent as a missing file to a page.
    ErrorKind kind = opened.error_kind() == ErrorKind::Refused ? ErrorKind::Refused : ErrorKind::NotFound;
    return Error{(kind == ErrorKind::Refused ? "refused: " : "not found: ") + opened.error(), kind};
  }
  const fs::path& real = opened->real_path;
  std::string name = real.filename().string();
  for (auto refused : kRefusedNames) {
    if (name == refused) return Error{"refused: " + real.string() + " is not shared with pages", ErrorKind::Refused};
  }
  // The file door's own judgement (the scope's folders come to it from the
  // program's start): the workspace is read from the settings at each
  // request, so a folder chosen a moment ago is served and one no longer
  // chosen is not.
  if (!check_confined_name(*state, real).ok())
    return Error{"refused: " + real.string() + " is outside the folders the window may load", ErrorKind::Refused};
  return std::move(*opened);
}

Result<std::optional<ByteRange>> parse_byte_range(std::string_view header, uint64_t size) {
  constexpr std::string_view kPrefix = "bytes=";
  if (header.substr(0, kPrefix.size()) != kPrefix) return std::optional<ByteRange>{};
  std::string_view spec = header.substr(kPrefix.size());
  if (spec.find(',') != std::string_view::npos) return std::optional<ByteRange>{};  // one range only
  size_t dash = spec.find('-');
  if (dash == std::string_view::npos) return std::optional<ByteRange>{};
  auto number = [](std::string_view text, uint64_t& out) {
    if (text.empty() || text.size() > 19) return false;
    out = 0;
    for (char c : text) {
      if (c < '0' || c > '9') return false;
      out = out * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
  };
  std::string_view first_text = spec.substr(0, dash), last_text = spec.substr(dash + 1);
  uint64_t first = 0, last = 0;
  if (first_text.empty()) {
    // "bytes=-N": the last N bytes.
    if (!number(last_text, last) || last == 0) return Error{"range not satisfiable"};
    uint64_t length = std::min(last, size);
    return std::optional<ByteRange>(ByteRange{size - length, length});
  }
  if (!number(first_text, first)) return std::optional<ByteRange>{};
  if (first >= size) return Error{"range not satisfiable"};
  if (last_text.empty()) return std::optional<ByteRange>(ByteRange{first, size - first});
  if (!number(last_text, last) || last < first) return Error{"range not satisfiable"};
  last = std::min(last, size - 1);
  return std::optional<ByteRange>(ByteRange{first, last - first + 1});
}

}  // namespace zarvo
