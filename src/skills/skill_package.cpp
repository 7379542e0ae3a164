// Repository skill discovery and the bounded package copy.
#include "skills/skill_package.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>

#include "core/atomic_file.h"
#include "helpers/folder_beneath.h"
#include "helpers/text_basics.h"
#include "skills/skill_document.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

std::string errno_text(int error) { return std::strerror(error); }

Error symlink_refusal(const fs::path& path) { return Error{"skill package contains symlink: " + path.string()}; }

Error too_large() {
  return Error{"skill package is too large (max " + std::to_string(kMaxSkillPackageBytes) + " bytes)"};
}

// The "name" line of the front matter as the installer reads it: the first
// non-empty value, quotes stripped.
std::optional<std::string> front_matter_name(const std::string& text) {
  std::string_view rest = trim_view(text);
  if (!rest.starts_with("---\n")) return std::nullopt;
  rest.remove_prefix(4);
  size_t close = rest.find("\n---\n");
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view front = rest.substr(0, close);
  size_t start = 0;
  while (start <= front.size()) {
    size_t end = front.find('\n', start);
    if (end == std::string_view::npos) end = front.size();
    std::string_view line = trim_view(front.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line.starts_with('#')) continue;
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    if (text_ascii_lower(trim_view(line.substr(0, colon))) != "name") continue;
    std::string value = unquote_front_matter_value(line.substr(colon + 1));
    if (!value.empty()) return value;
  }
  return std::nullopt;
}

// The regular file `name` of the folder `from` copied to a new file of the
// same name in `to`, through the descriptors: opened without following a
// link and without blocking, never more than `budget` bytes.
Status copy_regular_file(int from, int to, const std::string& name, const fs::path& source, const fs::path& destination,
                         uint64_t budget, uint64_t& copied) {
  auto failed = [&](const std::string& why) {
    return Error{"failed to copy " + source.string() + " to " + destination.string() + ": " + why};
  };
  OwnedFd in(::openat(from, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (in.fd < 0) return errno == ELOOP ? symlink_refusal(source) : failed(errno_text(errno));
  struct stat info {};
  if (::fstat(in.fd, &info) != 0 || !S_ISREG(info.st_mode)) return failed("not a regular file");
  OwnedFd out(::openat(to, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (out.fd < 0) return failed(errno_text(errno));
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(in.fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return failed(errno_text(errno));
    if (got == 0) break;
    copied += static_cast<uint64_t>(got);
    // A file that grew since it was measured.
    if (copied > budget) return too_large();
    for (ssize_t done = 0; done < got;) {
      ssize_t put = ::write(out.fd, buffer + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return failed(errno_text(errno));
      done += put;
    }
  }
  return {};
}

// The skill's "SKILL.md" in the opened folder `folder` (shown as `file`).
Result<DiscoveredRepoSkill> read_discovered_skill(int folder, const fs::path& file) {
  std::optional<struct stat> entry = entry_beneath(folder, "SKILL.md");
  if (entry && S_ISLNK(entry->st_mode)) return symlink_refusal(file);
  auto raw = read_file_beneath(folder, "SKILL.md", kMaxReadFileBytes);
  if (!raw.ok()) return Error{"failed to read " + file.string() + ": " + raw.error()};
  if (!*raw) return Error{"failed to read " + file.string() + ": not a regular file"};
  if (!is_valid_utf8(**raw)) return Error{"failed to read " + file.string() + ": stream did not contain valid UTF-8"};
  DiscoveredRepoSkill out;
  out.text = normalize_skill_line_ends(**raw);
  out.folder = file.parent_path();
  out.file = file;
  std::string folder_name = out.folder.filename().string();
  std::string fallback = trim_text(is_valid_utf8(folder_name) ? folder_name : std::string("skill"));
  out.name = trim_text(front_matter_name(out.text).value_or(fallback));
  if (out.name.empty()) return Error{"skill name is empty in " + file.string()};
  return out;
}

// The skills at and below the opened folder `folder` (shown as `shown`):
// walked beneath its descriptor, links passed by.
Status scan_repository_for_skills(int folder, const fs::path& shown, size_t depth, size_t& visited,
                                  std::vector<DiscoveredRepoSkill>& out) {
  if (depth > kMaxRepositoryScanDepth) return {};
  if (++visited > kMaxScannedRepositoryFolders)
    return Error{"repository skill scan visited too many directories (max " +
                 std::to_string(kMaxScannedRepositoryFolders) + ")"};
  std::optional<struct stat> skill = entry_beneath(folder, "SKILL.md");
  if (skill && (S_ISREG(skill->st_mode) || S_ISLNK(skill->st_mode))) {
    ZARVO_TRY_ASSIGN(DiscoveredRepoSkill found, read_discovered_skill(folder, shown / "SKILL.md"));
    out.push_back(std::move(found));
    return {};
  }
  auto entries = folder_entries(folder);
  if (!entries.ok()) return Error{"failed to read repository directory " + shown.string() + ": " + entries.error()};
  for (const FolderEntry& entry : *entries) {
    if (!S_ISDIR(entry.info.st_mode)) continue;
    auto inner = open_folder_beneath(folder, entry.name);
    // Exchanged for a link or gone since it was listed: passed by, as a link is.
    if (!inner.ok() && (inner.error_kind() == ErrorKind::Refused || inner.error_kind() == ErrorKind::NotFound))
      continue;
    if (!inner.ok()) return Error{"failed to inspect " + (shown / entry.name).string() + ": " + inner.error()};
    ZARVO_TRY_STATUS(scan_repository_for_skills(inner->fd, shown / entry.name, depth + 1, visited, out));
  }
  return {};
}

// Where `path` lies below the repository's name; none where it lies outside.
fs::path normal_folder_path(const fs::path& path) {
  fs::path normal = path.lexically_normal();
  if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path()) normal = normal.parent_path();
  return normal;
}

std::optional<fs::path> inside_repository(const OpenedFolder& repository, const fs::path& path) {
  fs::path inner = normal_folder_path(path).lexically_relative(normal_folder_path(repository.named));
  if (inner.empty() || *inner.begin() == "..") return std::nullopt;
  return inner;
}

// The repository's own folder, which no skill brings along.
constexpr std::string_view kRepositoryOwnFolder = ".git";

Status copy_folder_beneath(int from, int to, const fs::path& source, const fs::path& destination, size_t& files,
                           uint64_t& bytes, bool repository_root = false) {
  auto entries = folder_entries(from);
  if (!entries.ok()) return Error{"failed to read " + source.string() + ": " + entries.error()};
  for (const FolderEntry& entry : *entries) {
    if (repository_root && entry.name == kRepositoryOwnFolder) continue;
    const fs::path shown = source / entry.name;
    const fs::path target = destination / entry.name;
    if (S_ISLNK(entry.info.st_mode)) return symlink_refusal(shown);
    if (S_ISDIR(entry.info.st_mode)) {
      auto inner = open_folder_beneath(from, entry.name);
      // A folder exchanged for a link since it was listed is refused as a link is.
      if (!inner.ok() && inner.error_kind() == ErrorKind::Refused) return symlink_refusal(shown);
      if (!inner.ok()) return Error{"failed to read " + shown.string() + ": " + inner.error()};
      if (::mkdirat(to, entry.name.c_str(), 0755) != 0)
        return Error{"failed to create " + target.string() + ": " + errno_text(errno)};
      auto made = open_folder_beneath(to, entry.name);
      if (!made.ok()) return Error{"failed to create " + target.string() + ": " + made.error()};
      ZARVO_TRY_STATUS(copy_folder_beneath(inner->fd, made->fd, shown, target, files, bytes));
      continue;
    }
    if (++files > kMaxSkillPackageFiles)
      return Error{"skill package contains too many files (max " + std::to_string(kMaxSkillPackageFiles) + ")"};
    const uint64_t size = static_cast<uint64_t>(entry.info.st_size);
    if (size > kMaxSkillPackageBytes - std::min(bytes, kMaxSkillPackageBytes) || bytes > kMaxSkillPackageBytes)
      return too_large();
    ZARVO_TRY_STATUS(copy_regular_file(from, to, entry.name, shown, target, kMaxSkillPackageBytes, bytes));
  }
  return {};
}

}  // namespace

Result<std::vector<DiscoveredRepoSkill>> discover_repository_skills(const OpenedFolder& repository,
                                                                    const std::vector<fs::path>& selected) {
  size_t visited = 0;
  std::vector<DiscoveredRepoSkill> found;
  for (const fs::path& path : selected) {
    std::optional<fs::path> inner = inside_repository(repository, path);
    if (!inner) return Error{"repository path must stay inside the repository: " + path.string()};
    const bool whole = *inner == ".";
    auto parent = open_folder_beneath(repository.folder.fd, whole ? fs::path() : inner->parent_path());
    if (!parent.ok()) return Error{"failed to read repository path " + path.string() + ": " + parent.error()};
    if (whole) {
      ZARVO_TRY_STATUS(scan_repository_for_skills(parent->fd, path, 0, visited, found));
      continue;
    }
    const std::string name = inner->filename().string();
    std::optional<struct stat> entry = entry_beneath(parent->fd, name);
    if (!entry) continue;
    if (S_ISLNK(entry->st_mode)) return symlink_refusal(path);
    if (S_ISREG(entry->st_mode)) {
      if (name == "SKILL.md") {
        ZARVO_TRY_ASSIGN(DiscoveredRepoSkill skill, read_discovered_skill(parent->fd, path));
        found.push_back(std::move(skill));
      }
      continue;
    }
    if (!S_ISDIR(entry->st_mode)) continue;
    auto folder = open_folder_beneath(parent->fd, name);
    if (!folder.ok() && folder.error_kind() == ErrorKind::Refused) return symlink_refusal(path);
    if (!folder.ok()) return Error{"failed to read repository path " + path.string() + ": " + folder.error()};
    ZARVO_TRY_STATUS(scan_repository_for_skills(folder->fd, path, 0, visited, found));
  }
  std::stable_sort(found.begin(), found.end(), [](const DiscoveredRepoSkill& a, const DiscoveredRepoSkill& b) {
    return text_ascii_lower(a.name) < text_ascii_lower(b.name);
  });
  if (found.size() > kMaxDiscoveredSkills)
    return Error{"too many SKILL.md files found: " + std::to_string(found.size()) + " (max " +
                 std::to_string(kMaxDiscoveredSkills) + ")"};
  return found;
}

Status copy_skill_package(const OpenedFolder& repository, const fs::path& source, const HeldFolder& into,
                          const std::string& name, size_t& files, uint64_t& bytes) {
  std::optional<fs::path> inner = inside_repository(repository, source);
  if (!inner) return Error{"repository path must stay inside the repository: " + source.string()};
  auto from = open_folder_beneath(repository.folder.fd, *inner);
  if (!from.ok() && from.error_kind() == ErrorKind::Refused) return symlink_refusal(source);
  if (!from.ok()) return Error{"failed to read " + source.string() + ": " + from.error()};
  const fs::path destination = into.shown(name);
  auto made = into.make_folder(name);
  if (!made.ok()) return Error{"failed to create " + destination.string() + ": " + made.error()};
  if (!*made) return Error{"failed to create " + destination.string() + ": " + errno_text(EEXIST)};
  auto to = into.folder(name);
  if (!to.ok()) return Error{"failed to create " + destination.string() + ": " + to.error()};
  return copy_folder_beneath(from->fd, to->fd(), source, destination, files, bytes, *inner == ".");
}

}  // namespace zarvo
