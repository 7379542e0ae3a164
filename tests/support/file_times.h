// Changing a file behind a cache's back: new bytes or another file under the
// same name with the modification time set back, as tools that keep times do.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>

namespace zarvo::testing {

// Sets the file's modification time to `mtime` and makes sure its status
// change time differs from `ctime` (time stamps can be coarser than the few
// steps a test takes, so it waits a millisecond at a time if need be).
void set_mtime_back(const std::filesystem::path& path, const struct timespec& mtime, const struct timespec& ctime);

// Rewrites the file in place with as many other bytes and sets its
// modification time back: only the status change time tells it apart.
void rewrite_keeping_times(const std::filesystem::path& path, const std::string& bytes);

}  // namespace zarvo::testing
