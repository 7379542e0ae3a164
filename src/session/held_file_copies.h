// What this process last read or wrote of small files, by path, each with
// the version of the file it was taken from (device, inode, size,
// modification time): used only while the file on disk is still that
// version, so a change by anyone else makes the file read again.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "core/file_identity.h"

namespace zarvo {

template <class T>
class HeldFileCopies {
 public:
  explicit HeldFileCopies(size_t limit) : limit_(limit) {}

  // A copy of what is held for `path` when the file is `identity`'s version.
  std::optional<T> find(const std::filesystem::path& path, const std::optional<FileIdentity>& identity) {
    if (!identity) return std::nullopt;
    std::lock_guard lock(mutex_);
    auto it = by_path_.find(path.string());
    if (it == by_path_.end() || !(it->second.first == *identity)) return std::nullopt;
    return it->second.second;
  }
  // Holds `value` as what the file at `path` holds in `identity`'s version;
  // with no identity (the file is gone) nothing is held for it.
  void hold(const std::filesystem::path& path, const std::optional<FileIdentity>& identity, T value) {
    std::lock_guard lock(mutex_);
    if (!identity) {
      by_path_.erase(path.string());
      return;
    }
    if (by_path_.size() >= limit_ && !by_path_.count(path.string())) by_path_.clear();
    by_path_.insert_or_assign(path.string(), std::pair<FileIdentity, T>{*identity, std::move(value)});
  }
  void clear() {
    std::lock_guard lock(mutex_);
    by_path_.clear();
  }

 private:
  size_t limit_;
  std::mutex mutex_;
  std::map<std::string, std::pair<FileIdentity, T>> by_path_;
};

}  // namespace zarvo
