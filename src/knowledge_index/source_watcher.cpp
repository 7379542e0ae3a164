// The knowledge source watcher over inotify.
#include "knowledge_index/source_watcher.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <tuple>

#include "app_state/store_temporaries.h"
#include "app_state/workspace.h"
#include "core/error_output.h"
#include "helpers/folder_beneath.h"
#include "helpers/held_folder.h"
#include "helpers/path_containment.h"
#include "helpers/siphash13.h"
#include "knowledge_index/index_jobs.h"
#include "knowledge_index/indexer_runs.h"
#include "knowledge_index/schema.h"
#include "knowledge_index/watched_tree_version.h"

namespace zarvo {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                IN_ATTRIB | IN_DELETE_SELF | IN_ONLYDIR;
// Folders deeper than this below a root: the root is polled instead.
constexpr int kMaxWatchDepth = 128;

void watch_line(const std::string& text) { write_error_line("[Zarvo knowledge index] " + text); }

bool is_under(const fs::path& path, const fs::path& base) {
  if (base.empty()) return false;
  auto [end, _] = std::mismatch(base.begin(), base.end(), path.begin(), path.end());
  return end == base.end();
}

// The entries of the opened folder `dir` (not "." and ".."), with the types
// the listing gives, read straight from the kernel; false when a read
// failed part way.
bool list_entries(int dir, std::vector<std::pair<std::string, unsigned char>>& out) {
  alignas(struct dirent64) char buffer[32 * 1024];
  for (;;) {
    const ssize_t n = ::getdents64(dir, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    for (ssize_t at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
      at += entry->d_reclen;
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      out.emplace_back(std::string(name), entry->d_type);
    }
  }
}

// A root too large or impossible to watch whole: polled by listing.
using Listing = std::map<std::string, std::pair<uintmax_t, fs::file_time_type>>;

struct Watcher {
  AppState& state;
  KnowledgeWatchHooks hooks;
  KnowledgeWatchTiming timing;
  int fd = -1;
  std::vector<fs::path> roots;
  // Each root's folder as it was watched (device, inode; none when it could
  // not be examined): a root deleted and made again is another folder, whose
  // watches are new to make and whose files the index has not read.
  std::vector<std::optional<std::pair<dev_t, ino_t>>> root_folders;
  bool watched_once = false;
  std::vector<fs::path> excluded;
  std::map<int, fs::path> folders;  // watch descriptor -> folder
  std::map<fs::path, Listing> polled;
  Clock::time_point next_poll = Clock::now();
  std::optional<Clock::time_point> latest_change;
  bool full_run = false;
  // Changes of the document source registry alone: a registration writes it
  // and asks for its own run, which reads it.
  bool registry_changed = false;
  // Changes that need the catalog refreshed and no full run.
  bool refresh_due = false;
  // Roots come or gone that no full run read when they were found, and the
  // roots gone since the last action: judged again once quiet, since the run
  // a registration asks for may begin only after the watcher saw its root.
  bool roots_unread = false;
  std::vector<fs::path> roots_gone;
  // While the first watch walks the workspace's knowledge folder: the
  // notes' leftover temporaries are judged and removed as they are listed,
  // in place of a sweep of its own at start.
  const TemporaryWriteFolder* sweeping = nullptr;
  // Whether the last `add_tree` opened its folder and walked it whole.
  bool walked_whole = false;

  bool excluded_path(const fs::path& path) const {
    // Not only the active space's own folder: right after a switch of space,
    // the old root's watch would report the new space's index.
    // Judged on the path as it leads: a root spelled through a space's own
    // folder ("<ws>/.zarvo/../docs") is the folder it names, and watched.
    if (lies_in_a_workspace_app_folder(path.lexically_normal())) return true;
    for (const fs::path& base : excluded)
      if (is_under(path, base)) return true;
    return false;
  }

  // Watches `folder` and every folder below it, each folder opened beneath
  // the one above it with no link followed and watched through that
  // descriptor; false when over the bound or the kernel refuses (the caller
  // then polls the root). With `version`, each entry's inode, size and times
  // are folded into it in name order; it is left empty when a folder could
  // not be read whole or an entry changed too lately to be told apart from a
  // change to come.
  bool add_tree(const fs::path& folder, std::string& error, std::string* version = nullptr) {
    if (excluded_path(folder)) return true;
    walked_whole = false;
    Result<OwnedFd> opened = open_tree_root(folder);
    if (!opened.ok()) {
      if (version) version->clear();
      return true;  // a folder that went away or cannot be read is passed over
    }
    TreeFold fold;
    fold.settled_before = std::chrono::system_clock::now() - timing.settled;
    struct stat info {};
    const bool examined = version && ::fstat(opened->fd, &info) == 0;
    const bool whole = add_folder(std::move(*opened), folder, error, version ? &fold : nullptr, 0);
    if (!whole) return false;
    walked_whole = true;
    if (version) {
      if (fold.sure && examined)
        *version = std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + ":" + fold.hash.finish_hex();
      else version->clear();
    }
    return true;
  }

  struct TreeFold {
    SipHash13 hash;
    bool sure = true;
    std::chrono::system_clock::time_point settled_before;
  };

  bool workspace_knowledge_root(const fs::path& folder) const {
    auto workspace = held_workspace_root(state);
    return workspace.ok() && workspace->shown("knowledge") == folder;
  }

  // The knowledge folder beneath the held workspace root; any other root by
  // its name, a link in its place not followed.
  Result<OwnedFd> open_tree_root(const fs::path& folder) const {
    if (auto workspace = held_workspace_root(state); workspace.ok() && workspace->shown("knowledge") == folder) {
      ZARVO_TRY_ASSIGN(HeldFolder knowledge, workspace->folder("knowledge"));
      return open_folder_beneath(knowledge.fd(), {});
    }
    OwnedFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.fd < 0) return Error{std::strerror(errno)};
    return fd;
  }

  // `dir` is listed once through its own descriptor: the names with their
  // status (a link as the link), in name order.
  bool add_folder(OwnedFd dir, const fs::path& path, std::string& error, TreeFold* fold, int depth) {
    if (folders.size() >= timing.max_folders) {
      error = "more than " + std::to_string(timing.max_folders) + " folders under " + path.string();
      return false;
    }
    if (depth > kMaxWatchDepth) {
      error = "folders more than " + std::to_string(kMaxWatchDepth) + " deep at " + path.string();
      return false;
    }
    int wd = inotify_add_watch(fd, ("/proc/self/fd/" + std::to_string(dir.fd)).c_str(), kWatchMask);
    // With no /proc, by its name, a link in its place not followed.
    if (wd < 0 && errno == ENOENT) wd = inotify_add_watch(fd, path.c_str(), kWatchMask | IN_DONT_FOLLOW);
    if (wd < 0) {
      if (errno == ENOSPC || errno == ENOMEM) {
        error = std::string(std::strerror(errno)) + " (" + path.string() + ")";
        return false;
      }
      if (fold) fold->sure = false;
      return true;  // a folder that cannot be watched is passed over
    }
    folders[wd] = path;
    const int at = dir.fd;
    std::vector<std::pair<std::string, unsigned char>> names;
    const bool whole = list_entries(at, names);
    std::vector<FolderEntry> entries;
    entries.reserve(names.size());
    for (auto& [name, type] : names) {
      FolderEntry one;
      one.name = std::move(name);
      // Without a version to fold or a sweep, only a folder needs a look.
      if (fold || sweeping || type == DT_UNKNOWN) {
        if (::fstatat(at, one.name.c_str(), &one.info, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
      } else {
        one.info.st_mode = type == DT_DIR ? S_IFDIR : 0;
      }
      if (sweeping && sweep_entry(at, path, one)) {
        // The folder changed as it was read: not the one the index read.
        if (fold) fold->sure = false;
        continue;
      }
      entries.push_back(std::move(one));
    }
    if (fold) {
      if (!whole) fold->sure = false;
      std::sort(entries.begin(), entries.end(),
                [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
      fold->hash.write(path.filename().string());
      fold->hash.write_u64_le(entries.size());
      for (const FolderEntry& entry : entries) fold_entry(*fold, entry);
    }
    bool watched = true;
    for (const FolderEntry& entry : entries) {
      if (!S_ISDIR(entry.info.st_mode)) continue;
      fs::path inner = path / entry.name;
      if (excluded_path(inner)) continue;
      OwnedFd sub(::openat(at, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (sub.fd < 0) {
        if (fold) fold->sure = false;
        continue;
      }
      if (!add_folder(std::move(sub), inner, error, fold, depth + 1)) {
        watched = false;
        break;
      }
    }
    return watched;
  }

  // A stale temporary among the entries of the folder open at `at`, removed
  // there (a file by unlinkat on the folder's descriptor, a staged folder
  // whole beneath it, links inside as links); true when it went.
  bool sweep_entry(int at, const fs::path& path, const FolderEntry& entry) const {
    switch (judge_temporary_entry(*sweeping, entry.name, entry.info)) {
      case TemporaryEntryVerdict::Keep: return false;
      case TemporaryEntryVerdict::RemoveFile: return ::unlinkat(at, entry.name.c_str(), 0) == 0;
      case TemporaryEntryVerdict::RemoveFolder: {
        OwnedFd again(::fcntl(at, F_DUPFD_CLOEXEC, 0));
        if (again.fd < 0) return false;
        return HeldFolder::adopt(std::move(again), path).remove(entry.name).ok();
      }
    }
    return false;
  }

  static void fold_entry(TreeFold& fold, const FolderEntry& entry) {
    const struct stat& info = entry.info;
    fold.hash.write(entry.name);
    fold.hash.write_u32_le(info.st_mode);
    fold.hash.write_u64_le(info.st_ino);
    fold.hash.write_u64_le(static_cast<uint64_t>(info.st_size));
    for (const struct timespec& at : {info.st_mtim, info.st_ctim}) {
      fold.hash.write_u64_le(static_cast<uint64_t>(at.tv_sec));
      fold.hash.write_u64_le(static_cast<uint64_t>(at.tv_nsec));
    }
    const auto changed =
        std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(info.st_ctim.tv_sec) + std::chrono::nanoseconds(info.st_ctim.tv_nsec)));
    if (changed >= fold.settled_before) fold.sure = false;
  }

  // The root's files by path with their size and time; a link counts only
  // when its real path stays inside the root, as the index walk decides, so
  // what a link names elsewhere never brings a run.
  Listing listing(const fs::path& root) const {
    Listing out;
    std::error_code ec;
    const fs::path real_root = fs::canonical(root, ec);
    if (ec) return out;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
      if (excluded_path(it->path())) {
        if (it->is_directory(ec)) it.disable_recursion_pending();
        continue;
      }
      std::error_code item;
      if (it->is_symlink(item)) {
        const fs::path real = fs::canonical(it->path(), item);
        if (item || !real_path_lies_within(real, real_root) || lies_in_kernel_views(real)) continue;
      }
      if (!it->is_regular_file(item)) continue;
      out[it->path().string()] = {it->file_size(item), it->last_write_time(item)};
    }
    return out;
  }

  // The index folder of the workspace now (it follows the active space) and
  // the application data folder: never watched, walked or reported.
  std::vector<fs::path> passed_over() const {
    std::vector<fs::path> out;
    if (auto index = knowledge_index_root(state); index.ok()) out.push_back(*index);
    if (auto data = app_data_dir(state); data.ok()) out.push_back(*data);
    return out;
  }

  static std::vector<std::optional<std::pair<dev_t, ino_t>>> folders_of(const std::vector<fs::path>& paths) {
    std::vector<std::optional<std::pair<dev_t, ino_t>>> out;
    for (const fs::path& path : paths) {
      struct stat info {};
      if (::stat(path.c_str(), &info) == 0) out.emplace_back(std::pair{info.st_dev, info.st_ino});
      else out.emplace_back(std::nullopt);
    }
    return out;
  }

  void rewatch(const std::vector<fs::path>& next, std::vector<fs::path> next_excluded,
               std::vector<std::optional<std::pair<dev_t, ino_t>>> next_folders) {
    excluded = std::move(next_excluded);
    for (const auto& [wd, _] : folders) inotify_rm_watch(fd, wd);
    folders.clear();
    polled.clear();
    // Each root's path and version as its watches were made; none when one
    // is polled or could not be read whole.
    std::optional<std::string> version = std::string();
    // At the first watch, the walk of the workspace's knowledge folder is
    // its sweep for temporaries too; where it could not walk the folder
    // whole, the folder is swept on its own.
    bool knowledge_swept = watched_once;
    for (const fs::path& root : next) {
      std::string error;
      std::map<int, fs::path> before = folders;
      std::string root_version;
      const bool sweep = !knowledge_swept && workspace_knowledge_root(root);
      if (sweep) sweeping = &knowledge_temporary_folder();
      const bool whole = add_tree(root, error, &root_version);
      sweeping = nullptr;
      if (sweep) knowledge_swept = whole && walked_whole;
      if (whole) {
        if (root_version.empty()) version.reset();
        else if (version) *version += root.string() + "\n" + root_version + "\n";
        continue;
      }
      version.reset();
      watch_line("watch failed: " + error);
      // Drop this root's partial watches; it is polled instead.
      for (auto it = folders.begin(); it != folders.end();)
        if (!before.count(it->first)) {
          inotify_rm_watch(fd, it->first);
          it = folders.erase(it);
        } else {
          ++it;
        }
      polled[root] = listing(root);
    }
    if (!knowledge_swept)
      if (auto workspace = held_workspace_root(state); workspace.ok())
        (void)remove_stale_knowledge_temporaries(*workspace);
    // What the roots hold now is not what the index read: at the first
    // watch, what changed while the program was not running; later, a root
    // come or gone, or made again. A full run waiting stays due. A root come
    // or gone that a full run asked for or under way reads as it stands now
    // (the run a registration asks for, the first run of an empty index) is
    // left to that run; a root made again is read again whatever ran.
    const bool roots_changed = !watched_once || roots != next || root_folders != next_folders;
    const bool made_again = roots_changed && root_made_again(next, next_folders);
    // Folders that stand as the index last read them whole need no run.
    const bool as_read = roots_changed && !made_again && version && stands_as_read(*version);
    if (roots_changed && !as_read && version) note_watched_tree_version_due(state, *version);
    for (const fs::path& root : roots)
      if (std::find(next.begin(), next.end(), root) == next.end() &&
          std::find(roots_gone.begin(), roots_gone.end(), root) == roots_gone.end())
        roots_gone.push_back(root);
    const bool left_to_a_run = roots_changed && !made_again && full_run_reads(next);
    roots = next;
    root_folders = std::move(next_folders);
    watched_once = true;
    (void)state.knowledge_index_jobs.with([&](KnowledgeIndexJobFlags& flags) { flags.watched_roots = next; });
    if (!roots_changed) {
      latest_change = Clock::now();
    } else if (as_read || left_to_a_run) {
      // read by that run
    } else if (made_again) {
      note_change({});
    } else {
      latest_change = Clock::now();
      roots_unread = true;
    }
  }

  bool stands_as_read(const std::string& version) const {
    auto stored = stored_watched_tree_version(state);
    return stored.ok() && *stored == version;
  }

  // Whether a root watched before and now is another folder than then.
  bool root_made_again(const std::vector<fs::path>& next,
                       const std::vector<std::optional<std::pair<dev_t, ino_t>>>& next_folders) const {
    for (size_t i = 0; i < next.size(); ++i) {
      auto before = std::find(roots.begin(), roots.end(), next[i]);
      if (before != roots.end() && root_folders[before - roots.begin()] != next_folders[i]) return true;
    }
    return false;
  }

  bool full_run_reads(const std::vector<fs::path>& next) const {
    std::vector<fs::path> gone;
    for (const fs::path& root : roots_gone)
      if (std::find(next.begin(), next.end(), root) == next.end()) gone.push_back(root);
    auto reads = full_run_reads_roots(state, next, gone);
    return reads.ok() && *reads;
  }

  void note_change(const std::vector<fs::path>& paths) {
    latest_change = Clock::now();
    if (!hooks.needs_full_run(state, paths)) refresh_due = true;
    else if (registry_paths_only(paths)) registry_changed = true;
    else full_run = true;
  }

  // The registry "docs/sources.json" of the knowledge folder, the temporary
  // files it is written through and the folder holding it.
  bool registry_paths_only(const std::vector<fs::path>& paths) const {
    auto workspace = workspace_root(state);
    if (paths.empty() || !workspace.ok()) return false;
    const fs::path docs = *workspace / "knowledge" / "docs";
    for (const fs::path& path : paths)
      if (path != docs && (path.parent_path() != docs || !path.filename().string().starts_with("sources.json")))
        return false;
    return true;
  }

  // Whether a full run asked for, under way or ended well reads the
  // registry as it stands now.
  bool registry_read_by_a_run() const {
    auto reads = full_run_reads_registry(state, document_source_registry_version(state));
    return reads.ok() && *reads;
  }

  void read_events() {
    alignas(struct inotify_event) char buffer[64 * 1024];
    while (true) {
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) return;
      std::vector<fs::path> paths;
      bool overflow = false;
      for (char* at = buffer; at < buffer + n;) {
        auto* event = reinterpret_cast<struct inotify_event*>(at);
        at += sizeof(struct inotify_event) + event->len;
        if (event->mask & IN_Q_OVERFLOW) {
          overflow = true;
          continue;
        }
        auto folder = folders.find(event->wd);
        if (folder == folders.end()) continue;
        if (event->mask & IN_IGNORED) {
          folders.erase(folder);
          continue;
        }
        fs::path path = event->len ? folder->second / event->name : folder->second;
        if (excluded_path(path)) continue;
        if ((event->mask & (IN_CREATE | IN_MOVED_TO)) && (event->mask & IN_ISDIR)) {
          std::string error;
          if (!add_tree(path, error)) watch_line("watch failed: " + error);
        }
        paths.push_back(std::move(path));
      }
      if (overflow) note_change({});
      if (!paths.empty()) note_change(paths);
    }
  }

  void poll_listings() {
    if (polled.empty() || Clock::now() < next_poll) return;
    next_poll = Clock::now() + timing.poll;
    for (auto& [root, before] : polled) {
      Listing now = listing(root);
      if (now == before) continue;
      std::vector<fs::path> changed;
      for (const auto& [path, stamp] : now)
        if (auto old = before.find(path); old == before.end() || old->second != stamp) changed.emplace_back(path);
      for (const auto& [path, _] : before)
        if (!now.count(path)) changed.emplace_back(path);
      before = std::move(now);
      note_change(changed);
    }
  }

  void act_when_quiet() {
    if (!latest_change || Clock::now() - *latest_change < timing.quiet) return;
    if (full_run || (roots_unread && !full_run_reads(roots)) || (registry_changed && !registry_read_by_a_run())) {
      mark_knowledge_index_pending(state, "watcher");
    } else if (refresh_due || (!registry_changed && !roots_unread)) {
      schedule_knowledge_index_job(state, "watcher-catalog");
      check_visual_backfill(state, "watcher-visual");
    }
    latest_change.reset();
    full_run = false;
    registry_changed = false;
    refresh_due = false;
    roots_unread = false;
    roots_gone.clear();
  }

  void run(const std::shared_ptr<std::atomic<bool>>& stopping) {
    fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return watch_line(std::string("watcher init failed: ") + std::strerror(errno));
    while (!stopping->load()) {
      // While a folder is being removed (a space's deletion), nothing resolves
      // the workspace or starts work in it: its folders would be made again.
      const bool paused = folder_removal_under_way(state);
      if (!paused) {
        std::vector<fs::path> next = hooks.roots(state);
        std::vector<fs::path> next_excluded = passed_over();
        auto next_folders = folders_of(next);
        if (!watched_once || next != roots || next_excluded != excluded || next_folders != root_folders)
          rewatch(next, std::move(next_excluded), std::move(next_folders));
      }
      struct pollfd wait {
        fd, POLLIN, 0
      };
      int ready = ::poll(&wait, 1, static_cast<int>(timing.turn.count()));
      if (ready < 0 && errno != EINTR) {
        watch_line(std::string("watch event error: ") + std::strerror(errno));
      } else if (ready > 0) {
        read_events();
      }
      poll_listings();
      if (!folder_removal_under_way(state)) act_when_quiet();
    }
    ::close(fd);
  }
};

}  // namespace

void start_knowledge_source_watcher(AppState& state, KnowledgeWatchHooks hooks, KnowledgeWatchTiming timing) {
  if (state.knowledge_watch_stop.thread.joinable()) return;  // one watcher per state
  std::shared_ptr<std::atomic<bool>> stopping = state.knowledge_watch_stop.stopping;
  state.knowledge_watch_stop.thread = std::thread([&state, hooks = std::move(hooks), timing, stopping] {
    Watcher watcher{state, hooks, timing};
    watcher.run(stopping);
  });
}

bool knowledge_source_watcher_started(const AppState& state) { return state.knowledge_watch_stop.thread.joinable(); }

}  // namespace zarvo
