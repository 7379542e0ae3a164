// Content digests of regular files, remembered by the file's version (its
// identity and times), so that walking a large library twice reads each
// unchanged file once.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/file_identity.h"
#include "core/result.h"

namespace zarvo {

// A regular file's version: its identity (device, inode, size, modification
// time) and its status change time. A program can set the modification time
// back after rewriting a file in place; the change time it cannot, so a file
// rewritten under the same name and size never keeps its old version.
struct FileVersion {
  FileIdentity identity;
  struct timespec changed {};

  bool operator==(const FileVersion& o) const {
    return identity == o.identity && changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
  }
};

// The version of the regular file at `path` (links followed); anything else
// is refused with "not a regular file", a missing file with the system's text.
Result<FileVersion> regular_file_version(const std::filesystem::path& path);

// The lower-case hex SHA-256 of the file (links followed). Anything that is
// not a regular file is refused with "not a regular file" and never opened.
// A digest is remembered only when the file's version was the same before
// and after it was read.
Result<std::string> regular_file_sha256(const std::filesystem::path& path);

// What a walk over files learns of one path with a single look at it:
// whether anything is there (its metadata could be read), and the digest of
// its bytes when it is a regular file that could be read (the remembered
// one while the file keeps its version).
struct PathDigest {
  bool present = false;
  std::optional<std::string> digest;
};
PathDigest path_sha256(const std::string& path);

// Remembers `digest` for `copy`, a copy just made of `source`, when `source`
// still has `source_version`, the version it had before its digest was read:
// then the copy holds the bytes that were hashed, and the next walk over the
// unchanged copy does not read it again.
void remember_copy_sha256(const std::filesystem::path& source, const FileVersion& source_version,
                          const std::filesystem::path& copy, const std::string& digest);
// The same of a source held open (`source_fd`), whose version is read from
// the descriptor.
void remember_copy_sha256(int source_fd, const FileVersion& source_version, const std::filesystem::path& copy,
                          const std::string& digest);
// The version of the regular file open as `fd`.
Result<FileVersion> descriptor_file_version(int fd);

// The digest remembered for the file whose metadata `info` is (from stat,
// lstat or fstat), or none.
std::optional<std::string> remembered_sha256(const struct stat& info);

// Remembers `digest` of the bytes read whole through one descriptor of a
// regular file, whose metadata was `before` as the read began and `after`
// once it ended: only when both are the same version.
void remember_read_sha256(const struct stat& before, const struct stat& after, const std::string& digest);

}  // namespace zarvo
