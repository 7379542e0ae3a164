// Digest of a skill folder's files, walked through descriptors.
#include "skills/skill_files_fingerprint.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "helpers/file_hash.h"

namespace zarvo {

namespace {

// Deeper than any skill's folders; a deeper tree counts what lies above.
constexpr int kDepthLimit = 64;

void list_folder(const HeldFolder& folder, const std::string& prefix, int depth, std::vector<std::string>& lines) {
  auto entries = folder.entries();
  if (!entries.ok()) return;
  for (const FolderEntry& entry : *entries) {
    const std::string relative = prefix.empty() ? entry.name : prefix + "/" + entry.name;
    const mode_t mode = entry.info.st_mode;
    if (S_ISDIR(mode)) {
      if (depth >= kDepthLimit) continue;
      if (auto inner = folder.folder(entry.name); inner.ok()) list_folder(*inner, relative, depth + 1, lines);
      continue;
    }
    std::string line = relative;
    line.push_back('\0');
    if (S_ISREG(mode)) {
      auto opened = folder.open_file(entry.name, O_RDONLY | O_NONBLOCK | O_NOCTTY);
      Result<std::string> digest =
          opened.ok() ? sha256_descriptor_hex(opened->fd) : Result<std::string>(Error{opened.error()});
      line += digest.ok() ? "file " + *digest : "unreadable " + digest.error();
    } else if (S_ISLNK(mode)) {
      char target[4096];
      const ssize_t n = ::readlinkat(folder.fd(), entry.name.c_str(), target, sizeof target);
      line += "link " + (n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string());
    } else {
      line += "other";
    }
    lines.push_back(std::move(line));
  }
}

}  // namespace

std::string skill_files_fingerprint(const HeldFolder& folder) {
  std::vector<std::string> lines;
  if (folder.held()) list_folder(folder, "", 0, lines);
  std::sort(lines.begin(), lines.end());
  std::string listing;
  for (const std::string& line : lines) listing += line + '\n';
  return sha256_text_hex(listing);
}

}  // namespace zarvo
