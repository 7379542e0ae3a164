// The walk keeps the parts still to go with the next one last; a link
// followed puts its target's parts in front of them, from "/" again when it
// is absolute.
#include "file_refs/path_walk.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "core/paths.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

// The links one walk follows at most, as the kernel's own.
constexpr int kMostLinksFollowed = 40;

std::vector<std::string> path_parts(const fs::path& path) {
  std::vector<std::string> parts;
  for (const fs::path& part : path.relative_path()) {
    std::string name = part.string();
    if (!name.empty() && name != ".") parts.push_back(std::move(name));
  }
  return parts;
}

OwnedFd open_top() { return OwnedFd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)); }

}  // namespace

Result<WalkedPath> walk_named_path(const fs::path& absolute, const WalkTexts& texts, const WalkLinkRule& at_link) {
  WalkedPath walked{open_top(), "/"};
  if (walked.at.fd < 0) return Error{errno_error_text(errno)};
  if (::fstat(walked.at.fd, &walked.info) != 0) return Error{errno_error_text(errno)};
  std::vector<std::string> todo = path_parts(absolute);
  std::reverse(todo.begin(), todo.end());
  int links = 0;
  while (!todo.empty()) {
    const std::string name = std::move(todo.back());
    todo.pop_back();
    // Only a folder has parts after it.
    if (!S_ISDIR(walked.info.st_mode)) return texts.not_folder_on_way;
    if (name == "..") {
      if (walked.real == walked.real.root_path()) continue;
      OwnedFd up(::openat(walked.at.fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (up.fd < 0) return Error{texts.shown + "无法打开: " + errno_error_text(errno)};
      walked.at = std::move(up);
      walked.real = walked.real.parent_path();
      if (::fstat(walked.at.fd, &walked.info) != 0) return Error{texts.shown + "无法打开: " + errno_error_text(errno)};
      continue;
    }
    OwnedFd next(::openat(walked.at.fd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (next.fd < 0) {
      const int error = errno;
      if (error == ENOENT) return texts.missing;
      if (error == ENOTDIR) return texts.not_folder_on_way;
      return Error{texts.shown + "无法打开: " + errno_error_text(error)};
    }
    struct stat info {};
    if (::fstat(next.fd, &info) != 0) return Error{texts.shown + "无法打开: " + errno_error_text(errno)};
    if (S_ISLNK(info.st_mode)) {
      if (std::optional<Error> refused = at_link(walked.real, walked.real / name, next.fd)) return *refused;
      if (++links > kMostLinksFollowed) return Error{texts.shown + "的链接层数过多", ErrorKind::InvalidInput};
      std::string target(4096, '\0');
      ssize_t got = ::readlinkat(next.fd, "", target.data(), target.size());
      if (got <= 0 || static_cast<size_t>(got) >= target.size())
        return Error{texts.shown + "无法解析: " + errno_error_text(errno)};
      target.resize(static_cast<size_t>(got));
      const fs::path to(target);
      std::vector<std::string> parts = path_parts(to);
      for (auto part = parts.rbegin(); part != parts.rend(); ++part) todo.push_back(*part);
      if (to.is_absolute()) {
        walked.at = open_top();
        if (walked.at.fd < 0) return Error{errno_error_text(errno)};
        walked.real = "/";
        if (::fstat(walked.at.fd, &walked.info) != 0) return Error{errno_error_text(errno)};
      }
      continue;
    }
    walked.at = std::move(next);
    walked.real /= name;
    walked.info = info;
  }
  return walked;
}

}  // namespace zarvo
