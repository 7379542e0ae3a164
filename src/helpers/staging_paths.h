// The staging folders and files of an install: named so that start-up can
// tell whether their maker still runs, and removed on every way out of the
// install, a refusal too.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/result.h"

namespace zarvo {

// "<prefix>-<pid>-<ms>-<n>": no two makers, in this process or another, ever
// share one.
std::string staging_name(std::string_view prefix);

// True unless `pid` names no running process (a pid of another user's
// process counts as running).
bool process_may_run(long pid);

// Removes a path as it is: a folder with everything it holds, a link or a
// file itself; a link is never followed. Nothing for a path that is absent.
Status remove_path_as_is(const std::filesystem::path& path);

// Removes its path when it leaves scope (as `remove_path_as_is` does),
// unless `keep` was called: the staging of one install.
class StagingPath {
 public:
  explicit StagingPath(std::filesystem::path path) : path_(std::move(path)) {}
  ~StagingPath();
  StagingPath(const StagingPath&) = delete;
  StagingPath& operator=(const StagingPath&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path was put to use (renamed into place): nothing is removed.
  void keep() { kept_ = true; }

 private:
  std::filesystem::path path_;
  bool kept_ = false;
};

// Removes the entries of `folder` named "<prefix>-…" for one of `prefixes`
// that no live maker uses: those whose name carries the pid of a process no
// longer running; those with this process's pid named before this process
// started (an earlier run that had the pid; never what this process is
// writing, however old); and those without one last changed before this
// process started. Answers how many went.
size_t remove_stale_staging(const std::filesystem::path& folder, std::initializer_list<std::string_view> prefixes);

// Whether the entry `name` (its own metadata `info`, a link as the link) is
// one `remove_stale_staging` takes for a dead maker's: named "<prefix>-…"
// for one of `prefixes`, owned by this user, its maker no longer running.
bool is_stale_staging_entry(std::string_view name, const struct stat& info,
                            std::initializer_list<std::string_view> prefixes);

class HeldFolder;

// The same sweep in a folder held open (helpers/held_folder.h): listed and
// removed beneath its descriptor, no link followed.
size_t remove_stale_staging(const HeldFolder& folder, std::initializer_list<std::string_view> prefixes);

}  // namespace zarvo
