// Naming the git branch of a folder, with git's answer kept until one of the
// files it was read from changed.
//
// git rewrites HEAD, refs, packed refs and config through a lock file that
// is renamed over the old one, so each change gives the path a new inode;
// stamps that also hold size and both times catch in-place edits too.
#include "session/git_branch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "app_state/workspace.h"
#include "helpers/confined_program.h"
#include "helpers/held_file_start.h"
#include "helpers/held_folder.h"
#include "helpers/owned_fd.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

// How long git may take to name the branch before its group is killed.
constexpr std::chrono::seconds kGitTimeLimit{5};
// Folders kept at once; past it the cache starts again empty.
constexpr size_t kMostFolders = 32;
// HEAD, a ".git" file, "commondir" and a ref are a line each.
constexpr uint64_t kMostSmallFileBytes = 4096;
// A file git reads whole (config, packed refs) past this is none git wrote.
constexpr uint64_t kMostGitFileBytes = uint64_t{64} << 20;

int64_t nanoseconds_of(const struct timespec& t) { return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

// The path of `path` inside the folder `root` (both as written, ".." taken
// lexically); none when it lies outside it.
std::optional<fs::path> inside_of(const fs::path& root, const fs::path& path) {
  const fs::path relative = path.lexically_normal().lexically_relative(root.lexically_normal());
  if (relative.empty() || *relative.begin() == "..") return std::nullopt;
  if (relative == ".") return fs::path();
  return relative;
}

// The first bytes of a regular file outside the folder asked about (a git
// folder a ".git" file names, one above the checkout): never a pipe or a
// device, whose open or read could wait for ever.
std::optional<std::string> outside_file_start(const fs::path& path) {
  OwnedFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.fd < 0) return std::nullopt;
  struct stat info {};
  if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  std::string text(static_cast<size_t>(kMostSmallFileBytes), '\0');
  size_t filled = 0;
  while (filled < text.size()) {
    const ssize_t got = ::read(file.fd, text.data() + filled, text.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    filled += static_cast<size_t>(got);
  }
  text.resize(filled);
  return text;
}

bool is_hex_object_name(std::string_view text) {
  if (text.size() != 40 && text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// A ref name this list can follow: relative, without "." or ".." parts.
bool followable_ref_name(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.back() == '/') return false;
  for (const auto& part : fs::path(std::string(name))) {
    const std::string p = part.string();
    if (p.empty() || p == "." || p == "..") return false;
  }
  return true;
}

// The paths whose change can change git's answer in a folder (a real path):
// each folder from it up to "/", with its ".git" and "HEAD"; for each git folder
// found there (a ".git" folder, the one a ".git" file names, or the folder
// itself) its HEAD, config, worktree links, packed refs, the loose refs
// that HEAD's branch name could mean; the user's and the system's git
// config; and every "git" on PATH. `complete` is false when HEAD names a
// branch this list cannot follow (then git is asked every time).
struct GitWatchList {
  std::vector<std::string> paths;
  bool complete = true;
  // Something git would read inside the folder asked about is a link, a
  // pipe or a device: the agent's commands may have left it, so git is not
  // asked and there is no branch.
  bool refused = false;
  // What git is shown (read-only) to answer: the git folders found and the
  // ".git" files naming them.
  std::vector<std::string> shown;
};

class WatchListBuilder {
 public:
  GitWatchList list;
  bool top_shown = false;
  // The folder asked about, held open (its real path): what lies inside it
  // is read beneath it with no link followed.
  HeldFolder root;

  void watch(const fs::path& path) { list.paths.push_back(path.string()); }

  // A file git reads a line of: inside the folder asked about, beneath it,
  // where a link, a pipe or a device refuses the list; outside, only a
  // regular file.
  std::optional<std::string> small_file_text(const fs::path& path) {
    if (!root.held()) return outside_file_start(path);
    std::optional<fs::path> inner = inside_of(root.path(), path);
    if (!inner) return outside_file_start(path);
    if (!passable(path)) return std::nullopt;
    // A line of git's is small: a huge file there is none of git's, and git
    // would read it whole.
    if (std::optional<struct stat> info = root.entry(*inner);
        info && static_cast<uint64_t>(info->st_size) > kMostSmallFileBytes) {
      list.refused = true;
      return std::nullopt;
    }
    Result<std::optional<std::string>> text = read_held_file_start(root, *inner, kMostSmallFileBytes);
    if (!text) {
      list.refused = true;
      return std::nullopt;
    }
    return *text;
  }

  // Whether the way to `path` inside the folder asked about holds no link
  // and it is nothing git's open could wait on or a file past what git
  // writes (each part as written, so a link before a ".." counts too).
  // Refuses the list where it does not.
  bool passable(const fs::path& path) {
    std::optional<fs::path> inner = inside_of(root.path(), path);
    if (!root.held() || !inner) return true;
    fs::path prefix;
    for (const fs::path& part : path.lexically_relative(root.path())) {
      prefix = (prefix / part).lexically_normal();
      if (part == ".." || part == "." || prefix.empty() || prefix == ".") continue;
      if (*prefix.begin() == "..") return true;
      std::optional<struct stat> info = root.entry(prefix);
      if (!info) return true;  // nothing there: git finds nothing either
      if (S_ISLNK(info->st_mode) || !(S_ISREG(info->st_mode) || S_ISDIR(info->st_mode)) ||
          (S_ISREG(info->st_mode) && static_cast<uint64_t>(info->st_size) > kMostGitFileBytes)) {
        list.refused = true;
        return false;
      }
    }
    return true;
  }

  // The files of one git folder that name its branch.
  void show(const fs::path& path) {
    if (path != path.root_path()) list.shown.push_back(path.string());
  }

  void watch_git_dir(const fs::path& git_dir) {
    show(git_dir);
    watch(git_dir / "HEAD");
    watch(git_dir / "objects");
    watch(git_dir / "refs");
    watch(git_dir / "commondir");
    watch(git_dir / "config.worktree");
    fs::path common = git_dir;
    if (std::optional<std::string> link = small_file_text(git_dir / "commondir")) {
      const fs::path named = trim_text(*link);
      common = named.is_absolute() ? named : git_dir / named;
      watch(common / "objects");
      watch(common / "refs");
      show(common);
    }
    watch(common / "config");
    watch(common / "packed-refs");
    watch(common / "reftable");
    watch(common / "reftable" / "tables.list");

    std::optional<std::string> head = small_file_text(git_dir / "HEAD");
    if (!head) return;
    const std::string text = trim_text(*head);
    if (is_hex_object_name(text)) {
      watch_names_for(git_dir, common, "HEAD");
      return;
    }
    if (!starts_with(text, "ref:")) return;  // git takes this folder for no repository
    const std::string ref = trim_text(std::string_view(text).substr(4));
    if (!starts_with(ref, "refs/") || !followable_ref_name(ref)) {
      list.complete = false;
      return;
    }
    watch(git_dir / ref);
    watch(common / ref);
    for (const fs::path& file : {git_dir / ref, common / ref})
      if (std::optional<std::string> target = small_file_text(file); target && starts_with(*target, "ref:"))
        list.complete = false;  // a branch that is itself a link to another
    const std::string_view heads = "refs/heads/";
    watch_names_for(git_dir, common, starts_with(ref, heads) ? ref.substr(heads.size()) : ref);
  }

  // The loose refs that would make the short name ambiguous (git then
  // answers "heads/<name>").
  void watch_names_for(const fs::path& git_dir, const fs::path& common, const std::string& name) {
    watch(git_dir / name);
    watch(common / name);
    for (const char* prefix : {"refs/", "refs/tags/", "refs/heads/", "refs/remotes/"}) watch(common / prefix / name);
    watch(common / "refs/remotes" / name / "HEAD");
  }

  // git looks at each folder from the one it starts in up to the root for a
  // ".git" (a folder, or a file naming one) and for the folder being a git
  // folder itself; every one found is followed, so whichever git takes is.
  // Each folder counts too (which one, and its owner: git refuses a
  // checkout someone else owns).
  void watch_discovery(const fs::path& folder) {
    for (fs::path dir = folder;; dir = dir.parent_path()) {
      watch(dir);
      const fs::path dot_git = dir / ".git";
      watch(dot_git);
      if (!passable(dot_git) || !passable(dir / "HEAD")) return;
      std::error_code ec;
      const fs::file_status status = fs::status(dot_git, ec);
      // The nearest checkout is shown whole (git checks who owns its top);
      // of those above, their git folders.
      if ((fs::is_directory(status) || fs::is_regular_file(status)) && !top_shown) {
        show(dir);
        top_shown = true;
      }
      if (fs::is_directory(status)) {
        watch_git_dir(dot_git);
      } else if (fs::is_regular_file(status)) {
        show(dot_git);
        std::optional<std::string> text = small_file_text(dot_git);
        if (text && starts_with(*text, "gitdir:")) {
          const fs::path named = trim_text(std::string_view(*text).substr(7));
          watch_git_dir(named.is_absolute() ? named : dir / named);
        }
      }
      watch(dir / "HEAD");
      if (fs::is_regular_file(dir / "HEAD", ec)) watch_git_dir(dir);
      if (dir == dir.parent_path() || dir.empty()) break;
    }
  }

  void watch_config_and_program() {
    const char* home = std::getenv("HOME");
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (home && *home) watch(fs::path(home) / ".gitconfig");
    if (xdg && *xdg) watch(fs::path(xdg) / "git" / "config");
    else if (home && *home) watch(fs::path(home) / ".config" / "git" / "config");
    watch("/etc/gitconfig");
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (true) {
      const size_t colon = rest.find(':');
      const std::string_view folder = rest.substr(0, colon);
      watch(fs::path(folder.empty() ? "." : std::string(folder)) / "git");
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
};

// The variables that move where git looks for the repository, its objects
// or its config: with one of them set the list above does not hold.
constexpr std::string_view kSteeringVariables[] = {
    "GIT_DIR",
    "GIT_WORK_TREE",
    "GIT_COMMON_DIR",
    "GIT_CEILING_DIRECTORIES",
    "GIT_DISCOVERY_ACROSS_FILESYSTEM",
    "GIT_OBJECT_DIRECTORY",
    "GIT_NAMESPACE",
    "GIT_CONFIG",
    "GIT_CONFIG_GLOBAL",
    "GIT_CONFIG_SYSTEM",
    "GIT_CONFIG_NOSYSTEM",
    "GIT_CONFIG_COUNT",
    "GIT_CONFIG_PARAMETERS",
};

// Those of them git is given on its road: the folders they name shown to
// it read-only. The config variables are not: git reads no config but the
// repository's own.
constexpr std::string_view kPassedFolderVariables[] = {"GIT_DIR", "GIT_WORK_TREE", "GIT_COMMON_DIR",
                                                       "GIT_OBJECT_DIRECTORY"};
constexpr std::string_view kPassedValueVariables[] = {"GIT_CEILING_DIRECTORIES", "GIT_DISCOVERY_ACROSS_FILESYSTEM",
                                                      "GIT_NAMESPACE"};

bool steering_variable_set() {
  for (std::string_view name : kSteeringVariables)
    if (std::getenv(std::string(name).c_str()) != nullptr) return true;
  return false;
}

std::string cache_key(const fs::path& real_folder) {
  std::string key = real_folder.string();
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "PATH"}) {
    const char* value = std::getenv(name);
    key += '\n';
    key += value ? value : "";
  }
  return key;
}

GitPathStamp take_git_path_stamp(const std::string& path) {
  GitPathStamp stamp;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    stamp.error = errno == ENOTDIR ? ENOENT : errno;
    return stamp;
  }
  if (S_ISLNK(st.st_mode)) {
    stamp.link_inode = st.st_ino;
    if (::stat(path.c_str(), &st) != 0) {
      stamp.error = errno == ENOTDIR ? ENOENT : errno;
      return stamp;
    }
  }
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.mode = st.st_mode;
  stamp.owner = st.st_uid;
  // A folder's times move with every file made in it; which folder it is
  // is what counts.
  if (S_ISREG(st.st_mode)) {
    stamp.size = static_cast<uint64_t>(st.st_size);
    stamp.mtime_ns = nanoseconds_of(st.st_mtim);
    stamp.ctime_ns = nanoseconds_of(st.st_ctim);
  }
  return stamp;
}

bool unchanged(const std::vector<GitWatchedPath>& watched) {
  for (const GitWatchedPath& entry : watched)
    if (!(take_git_path_stamp(entry.path) == entry.stamp)) return false;
  return true;
}

// Whether every watched file last changed at least `settle` before `now`:
// a change within one tick of the file system's clock could otherwise be
// followed by another that leaves the same stamp.
bool settled(const std::vector<GitWatchedPath>& watched, int64_t now_ns, std::chrono::nanoseconds settle) {
  const int64_t limit = now_ns - settle.count();
  for (const GitWatchedPath& entry : watched)
    if (entry.stamp.error == 0 && (entry.stamp.mtime_ns >= limit || entry.stamp.ctime_ns >= limit)) return false;
  return true;
}

// `folder` is a real path: the folder asked about is held open from "/"
// with no link followed, and what lies inside it is read beneath it.
GitWatchList git_branch_watch_list(const fs::path& folder) {
  WatchListBuilder builder;
  Result<HeldFolder> held = HeldFolder::open_real(folder);
  if (!held) {
    builder.list.refused = true;
    return std::move(builder.list);
  }
  builder.root = std::move(held).value();
  builder.watch_discovery(folder);
  builder.watch_config_and_program();
  // git reads what the list watches: inside the folder, each must be a
  // file or a folder reached with no link.
  for (const std::string& path : std::vector<std::string>(builder.list.paths))
    if (!builder.list.refused) builder.passable(path);
  return std::move(builder.list);
}

GitBranchCache& process_git_branch_cache() {
  static GitBranchCache cache;
  return cache;
}

std::atomic<size_t>& git_runs() {
  static std::atomic<size_t> runs{0};
  return runs;
}

// git in `folder` on the confined road: no network, nothing writable, the
// folder and the git folders found shown read-only, hooks, fsmonitor, pager
// and every config but the repository's off.
std::optional<std::string> git_branch_shown(const fs::path& folder, std::vector<std::string> shown) {
  std::error_code ec;
  const fs::path real = fs::canonical(folder, ec);
  if (ec) return std::nullopt;
  ConfinedRun run;
  run.argv = confined_git_argv({}, {"rev-parse", "--abbrev-ref", "HEAD"});
  run.read_paths = std::move(shown);
  run.read_paths.push_back(real.string());
  run.cwd = real.string();
  run.env = confined_git_env();
  for (std::string_view name : kPassedFolderVariables)
    if (const char* value = std::getenv(std::string(name).c_str()); value && *value) {
      const fs::path named = fs::path(value).is_absolute() ? fs::path(value) : real / value;
      run.read_paths.push_back(named.string());
      run.env.push_back(std::string(name) + "=" + named.string());
    }
  for (std::string_view name : kPassedValueVariables)
    if (const char* value = std::getenv(std::string(name).c_str())) run.env.push_back(std::string(name) + "=" + value);
  run.time_limit = kGitTimeLimit;
  run.stdout_limit = static_cast<size_t>(kMostSmallFileBytes);
  run.stderr_limit = static_cast<size_t>(kMostSmallFileBytes);
  git_runs().fetch_add(1);
  auto output = run_confined_program(run);
  if (!output.ok() || !output->success()) return std::nullopt;
  return trim_text(utf8_lossy(output->stdout_bytes));
}

}  // namespace

size_t git_branch_git_runs() { return git_runs().load(); }

std::optional<std::string> git_branch_from_git(const fs::path& folder) {
  std::error_code ec;
  const fs::path real = fs::canonical(folder, ec);
  if (ec) return std::nullopt;
  GitWatchList list = git_branch_watch_list(real);
  if (list.refused) return std::nullopt;
  return git_branch_shown(folder, std::move(list.shown));
}

std::optional<std::string> cached_git_branch_in(GitBranchCache& cache, const fs::path& folder) {
  std::error_code ec;
  const fs::path real = fs::canonical(folder, ec);
  if (ec) return std::nullopt;
  if (steering_variable_set()) return git_branch_from_git(folder);
  const std::string key = cache_key(real);

  std::optional<GitBranchReading> kept;
  {
    std::lock_guard lock(cache.mutex);
    if (auto it = cache.readings.find(key); it != cache.readings.end()) kept = it->second;
  }
  if (kept && kept->reusable && unchanged(kept->watched)) return kept->branch;

  // Stamped before git runs: a change while it runs shows at the next look.
  const int64_t now_ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  GitWatchList list = git_branch_watch_list(real);
  GitBranchReading reading;
  reading.watched.reserve(list.paths.size());
  for (std::string& path : list.paths) {
    GitPathStamp stamp = take_git_path_stamp(path);
    reading.watched.push_back({std::move(path), stamp});
  }
  if (!list.refused) reading.branch = git_branch_shown(folder, std::move(list.shown));
  reading.reusable = list.complete && settled(reading.watched, now_ns, cache.settle);

  std::lock_guard lock(cache.mutex);
  if (cache.readings.size() >= kMostFolders && !cache.readings.contains(key)) cache.readings.clear();
  cache.readings[key] = reading;
  return reading.branch;
}

std::optional<std::string> current_git_branch_in(const fs::path& folder) {
  return cached_git_branch_in(process_git_branch_cache(), folder);
}

std::optional<std::string> current_git_branch(AppState& state) {
  auto root = workspace_root(state);
  return current_git_branch_in(root.ok() ? *root : fs::path("."));
}

}  // namespace zarvo
