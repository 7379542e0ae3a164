// What tells one version of a regular file from another: its device, inode,
// size and modification time. Code that keeps what it read or wrote of a file
// uses it to notice that someone else changed the file since.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>

namespace zarvo {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec mtime {};

  bool operator==(const FileIdentity& o) const {
    return device == o.device && inode == o.inode && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

// The identity of the regular file at `path` (links followed); none for a
// missing file or anything else.
inline std::optional<FileIdentity> regular_file_identity(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

}  // namespace zarvo
