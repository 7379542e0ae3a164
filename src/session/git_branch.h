// The branch of the git checkout a folder is in, as `git rev-parse
// --abbrev-ref HEAD` names it there. git runs again only when a file that
// can change its answer changed since it last ran for that folder. Inside
// the folder asked about (the workspace, which the agent's commands write)
// its files are read beneath the folder held open, only as regular files and
// only their first bytes: a link, a pipe or a device that git would read
// there means no branch, and git is not started.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zarvo {

struct AppState;

// How a watched path looked: for a regular file its identity, size and
// times; for anything else only which one it is. `error` is the errno of
// the look (ENOENT for a missing path), 0 when it was taken.
struct GitPathStamp {
  int error = 0;
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t link_inode = 0;  // the link's own inode when the path is a link
  uint32_t mode = 0;
  uint32_t owner = 0;
  uint64_t size = 0;
  int64_t mtime_ns = 0;
  int64_t ctime_ns = 0;
  bool operator==(const GitPathStamp&) const = default;
};

struct GitWatchedPath {
  std::string path;
  GitPathStamp stamp;
};

// git's answer for one folder and the paths it depends on, each as it was
// just before git ran. `reusable` is false when the answer must not be
// trusted later: a path the list cannot follow, or a file changed so
// recently that a second change could keep its stamp.
struct GitBranchReading {
  std::optional<std::string> branch;
  std::vector<GitWatchedPath> watched;
  bool reusable = false;
};

// The answers kept per folder (by its real path and the variables git
// reads its config and itself from). A file of the list changed less than
// `settle` before it was stamped makes the answer single-use.
struct GitBranchCache {
  std::chrono::nanoseconds settle = std::chrono::seconds(2);
  std::mutex mutex;
  std::map<std::string, GitBranchReading> readings;
};

// Runs git in `folder` on the confined road (`helpers/confined_program.h`:
// no network, the folder and its git folders read-only, hooks, fsmonitor,
// pager and every config but the repository's off; a time limit, no
// terminal or input); none when git cannot be started or fails.
std::optional<std::string> git_branch_from_git(const std::filesystem::path& folder);
// How many times this process started git to name a branch.
size_t git_branch_git_runs();

// git's answer in `folder`, kept in `cache` and given again while no
// watched path changed. With a variable set that points git at another
// repository or config (GIT_DIR, GIT_CONFIG_GLOBAL, ...) git runs every time.
std::optional<std::string> cached_git_branch_in(GitBranchCache& cache, const std::filesystem::path& folder);

// The branch of the git checkout in the workspace root ("." when the root
// cannot be found); none when git cannot tell.
std::optional<std::string> current_git_branch(AppState& state);
std::optional<std::string> current_git_branch_in(const std::filesystem::path& folder);

}  // namespace zarvo
