// Repository skill discovery and the bounded package copy.
#include "skills/skill_package.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "core/atomic_file.h"
#include "helpers/text_basics.h"
#include "skills/skill_document.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

std::string error_text(const std::error_code& ec) { return ec.message(); }

std::string errno_text(int error) { return std::strerror(error); }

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

Status copy_regular_file(const fs::path& source, const fs::path& destination) {
  auto failed = [&](const std::string& why) {
    return Error{"failed to copy " + source.string() + " to " + destination.string() + ": " + why};
  };
  int in = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) return failed(errno_text(errno));
  struct stat info {};
  if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(in);
    return failed("not a regular file");
  }
  int out = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (out < 0) {
    int error = errno;
    ::close(in);
    return failed(errno_text(error));
  }
  char buffer[65536];
  Status status;
  for (;;) {
    ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      status = failed(errno_text(errno));
      break;
    }
    if (got == 0) break;
    for (ssize_t done = 0; done < got;) {
      ssize_t put = ::write(out, buffer + done, static_cast<size_t>(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        status = failed(errno_text(errno));
        break;
      }
      done += put;
    }
    if (!status.ok()) break;
  }
  ::close(out);
  ::close(in);
  return status;
}

}  // namespace

Result<DiscoveredRepoSkill> read_discovered_skill(const fs::path& file) {
  if (!file.has_parent_path()) return Error{"skill file has no parent: " + file.string()};
  std::error_code ec;
  if (fs::is_symlink(fs::symlink_status(file, ec))) return Error{"skill package contains symlink: " + file.string()};
  auto raw = read_file_text(file);
  if (!raw.ok()) return Error{"failed to read " + file.string() + ": " + raw.error()};
  if (!is_valid_utf8(*raw)) return Error{"failed to read " + file.string() + ": stream did not contain valid UTF-8"};
  std::string text = normalize_skill_line_ends(*raw);
  DiscoveredRepoSkill out;
  out.folder = file.parent_path();
  out.file = file;
  std::string folder_name = out.folder.filename().string();
  std::string fallback = trim_text(is_valid_utf8(folder_name) ? folder_name : std::string("skill"));
  out.name = trim_text(front_matter_name(text).value_or(fallback));
  if (out.name.empty()) return Error{"skill name is empty in " + file.string()};
  return out;
}

Status scan_repository_for_skills(const fs::path& folder, size_t depth, size_t& visited,
                                  std::vector<DiscoveredRepoSkill>& out) {
  if (depth > kMaxRepositoryScanDepth) return {};
  if (++visited > kMaxScannedRepositoryFolders)
    return Error{"repository skill scan visited too many directories (max " +
                 std::to_string(kMaxScannedRepositoryFolders) + ")"};
  std::error_code ec;
  const fs::path skill_file = folder / "SKILL.md";
  if (fs::is_regular_file(skill_file, ec) || fs::is_symlink(fs::symlink_status(skill_file, ec))) {
    ZARVO_TRY_ASSIGN(DiscoveredRepoSkill skill, read_discovered_skill(skill_file));
    out.push_back(std::move(skill));
    return {};
  }
  fs::directory_iterator it(folder, ec);
  if (ec) return Error{"failed to read repository directory " + folder.string() + ": " + error_text(ec)};
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code st;
    fs::file_status status = it->symlink_status(st);
    if (st) return Error{"failed to inspect " + it->path().string() + ": " + error_text(st)};
    if (fs::is_symlink(status)) continue;
    if (fs::is_directory(status)) ZARVO_TRY_STATUS(scan_repository_for_skills(it->path(), depth + 1, visited, out));
  }
  return {};
}

Result<std::vector<DiscoveredRepoSkill>> discover_repository_skills(const std::vector<fs::path>& selected) {
  size_t visited = 0;
  std::vector<DiscoveredRepoSkill> found;
  for (const fs::path& path : selected) {
    std::error_code ec;
    if (fs::is_regular_file(path, ec)) {
      if (path.filename() == "SKILL.md") {
        ZARVO_TRY_ASSIGN(DiscoveredRepoSkill skill, read_discovered_skill(path));
        found.push_back(std::move(skill));
      }
      continue;
    }
    ZARVO_TRY_STATUS(scan_repository_for_skills(path, 0, visited, found));
  }
  std::stable_sort(found.begin(), found.end(), [](const DiscoveredRepoSkill& a, const DiscoveredRepoSkill& b) {
    return text_ascii_lower(a.name) < text_ascii_lower(b.name);
  });
  if (found.size() > kMaxDiscoveredSkills)
    return Error{"too many SKILL.md files found: " + std::to_string(found.size()) + " (max " +
                 std::to_string(kMaxDiscoveredSkills) + ")"};
  return found;
}

Status copy_skill_package(const fs::path& source, const fs::path& destination, size_t& files, uint64_t& bytes) {
  std::error_code ec;
  fs::create_directories(destination, ec);
  if (ec) return Error{"failed to create " + destination.string() + ": " + error_text(ec)};
  fs::directory_iterator it(source, ec);
  if (ec) return Error{"failed to read " + source.string() + ": " + error_text(ec)};
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path entry = it->path();
    struct stat info {};
    if (::lstat(entry.c_str(), &info) != 0)
      return Error{"failed to inspect " + entry.string() + ": " + errno_text(errno)};
    if (S_ISLNK(info.st_mode)) return Error{"skill package contains symlink: " + entry.string()};
    const fs::path target = destination / entry.filename();
    if (S_ISDIR(info.st_mode)) {
      ZARVO_TRY_STATUS(copy_skill_package(entry, target, files, bytes));
      continue;
    }
    if (++files > kMaxSkillPackageFiles)
      return Error{"skill package contains too many files (max " + std::to_string(kMaxSkillPackageFiles) + ")"};
    const uint64_t size = static_cast<uint64_t>(info.st_size);
    bytes = size > std::numeric_limits<uint64_t>::max() - bytes ? std::numeric_limits<uint64_t>::max() : bytes + size;
    if (bytes > kMaxSkillPackageBytes)
      return Error{"skill package is too large (max " + std::to_string(kMaxSkillPackageBytes) + " bytes)"};
    ZARVO_TRY_STATUS(copy_regular_file(entry, target));
  }
  return {};
}

}  // namespace zarvo
