// The stored posts and their transcription states, kept per posts folder.
// A folder is watched (inotify) once it has been walked: later counts read
// only the files named in the changes reported since, so a batch costs what
// it adds instead of a look at every file the account holds. Without a watch
// (none to be had, the folder replaced, the change queue overflowed) the
// folder is walked and each file read again only when it looks changed.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "accounts/account_file_reads.h"
#include "accounts/account_items.h"
#include "accounts/account_learning.h"
#include "helpers/folder_beneath.h"
#include "helpers/folder_files.h"
#include "helpers/folder_watches.h"
#include "helpers/text_paths.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

// What a post file was when its state was read (all zero: never read).
struct PostFileMark {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t modified_ns = 0;
  // 0 none, 1 pending, 2 failed (any other state counts in neither).
  uint8_t state = 0;
};

struct FolderStates {
  dev_t device = 0;
  ino_t inode = 0;
  int watch = -1;
  // The marks hold every post name of the folder as of the last count, and
  // the watch has reported every change since into `changed`.
  bool whole = false;
  std::unordered_map<std::string, PostFileMark> files;
  std::unordered_set<std::string> changed;
  // Of `files`: those pending and those failed.
  int64_t pending = 0;
  int64_t failed = 0;

  void count(const PostFileMark& mark, int64_t by) {
    pending += mark.state == 1 ? by : 0;
    failed += mark.state == 2 ? by : 0;
  }
  void put(const std::string& name, const PostFileMark& mark) {
    auto [at, added] = files.try_emplace(name, mark);
    if (!added) {
      count(at->second, -1);
      at->second = mark;
    }
    count(mark, 1);
  }
  void drop(const std::string& name) {
    auto at = files.find(name);
    if (at == files.end()) return;
    count(at->second, -1);
    files.erase(at);
  }
  void take_all(std::unordered_map<std::string, PostFileMark> marks) {
    files = std::move(marks);
    pending = failed = 0;
    for (const auto& [name, mark] : files) count(mark, 1);
  }
  PostTranscriptionCounts counts() const { return {static_cast<int64_t>(files.size()), pending, failed}; }
};

// Folders known (and watched) at most.
constexpr size_t kWatchedFoldersAtMost = 256;

struct PostStates {
  std::mutex lock;
  FolderWatches watches;
  std::unordered_map<std::string, FolderStates> by_folder;

  void forget_watch(FolderStates& folder) {
    remove_folder_watch(watches, folder.watch);
    folder.watch = -1;
    folder.whole = false;
  }

  // Takes in every change reported so far.
  void drain() {
    drain_folder_watches(
        watches,
        [&] {
          for (auto& [path, folder] : by_folder) folder.whole = false;
        },
        [&](const std::string& key, const inotify_event& event) {
          auto found = by_folder.find(key);
          if (found == by_folder.end()) return;
          FolderStates& folder = found->second;
          if (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
            if (event.mask & IN_IGNORED) folder.watch = -1;
            folder.whole = false;
            return;
          }
          if (event.len > 0) folder.changed.insert(std::string(event.name));
        });
  }
};

PostStates& post_states() {
  static auto* states = new PostStates;
  return *states;
}

uint8_t state_code(const std::optional<std::string>& state) {
  if (state == "pending") return 1;
  if (state == "failed") return 2;
  return 0;
}

// The mark of the post file `name` (its state read again unless `known` shows
// the same file); none when there is no such entry any more.
std::optional<PostFileMark> mark_of(int dir_fd, const std::string& name, const PostFileMark* known) {
  struct stat info {};
  if (::fstatat(dir_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  // Still an entry (a link, a pipe, a folder): counted, never read.
  if (!S_ISREG(info.st_mode)) return PostFileMark{};
  PostFileMark mark{info.st_dev, info.st_ino, info.st_size,
                    static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec, 0};
  if (known && known->inode != 0 && known->device == mark.device && known->inode == mark.inode &&
      known->size == mark.size && known->modified_ns == mark.modified_ns) {
    mark.state = known->state;
    return mark;
  }
  // Read beneath the posts folder held, no link followed, bounded and
  // without blocking: a file switched for a link since is not read.
  Result<std::optional<std::string>> text = read_file_beneath(dir_fd, name, kAccountJsonBytesAtMost);
  std::optional<Json> post = text.ok() && *text ? parse_json_value(**text) : std::nullopt;
  if (!post) return PostFileMark{};
  mark.state = state_code(post_transcription_state(*post));
  return mark;
}

}  // namespace

PostTranscriptionCounts count_post_transcription_states(const HeldFolder& account_folder) {
  const fs::path path = account_folder.path() / "posts";
  const std::string key = path.string();
  PostStates& states = post_states();
  std::lock_guard guard(states.lock);
  states.drain();

  // The posts folder opened beneath the account folder held: a link in its
  // place is no posts folder.
  const int posts_fd = ::openat(account_folder.fd(), "posts", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  DIR* dir = posts_fd >= 0 ? ::fdopendir(posts_fd) : nullptr;
  if (!dir && posts_fd >= 0) ::close(posts_fd);
  if (!dir) {
    if (auto found = states.by_folder.find(key); found != states.by_folder.end()) {
      states.forget_watch(found->second);
      states.by_folder.erase(found);
    }
    return {};
  }
  const int dir_fd = ::dirfd(dir);
  struct stat self {};
  if (::fstat(dir_fd, &self) != 0) {
    ::closedir(dir);
    return {};
  }
  if (!states.by_folder.contains(key) && states.by_folder.size() >= kWatchedFoldersAtMost) {
    // One folder known too many: another one is let go (walked again when next counted).
    auto dropped = states.by_folder.begin();
    states.forget_watch(dropped->second);
    states.by_folder.erase(dropped);
  }
  FolderStates& folder = states.by_folder[key];
  if (folder.device != self.st_dev || folder.inode != self.st_ino) {
    // Another folder at the path: nothing known of it.
    states.forget_watch(folder);
    folder.take_all({});
    folder.device = self.st_dev;
    folder.inode = self.st_ino;
  }
  if (folder.watch < 0) {
    std::optional<std::string> displaced;
    folder.watch = add_folder_watch(states.watches, key, path, displaced);
    folder.whole = false;
    // The same folder reached by another path shares the watch: the earlier
    // path is walked again from then on.
    if (displaced)
      if (auto earlier = states.by_folder.find(*displaced); earlier != states.by_folder.end()) {
        earlier->second.watch = -1;
        earlier->second.whole = false;
      }
  }

  if (folder.whole && folder.watch >= 0) {
    // Only the names changed since the last count.
    for (const std::string& name : folder.changed) {
      if (!has_json_extension(name)) continue;
      // A change reported is read again whatever the file's stamps say.
      if (std::optional<PostFileMark> mark = mark_of(dir_fd, name, nullptr)) folder.put(name, *mark);
      else folder.drop(name);
    }
    folder.changed.clear();
    ::closedir(dir);
    return folder.counts();
  }

  // The whole folder: every entry, each file read again when it looks changed.
  folder.changed.clear();
  std::unordered_map<std::string, PostFileMark> now;
  now.reserve(folder.files.size() + 64);
  while (const dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == ".." || !has_json_extension(name)) continue;
    auto known = folder.files.find(name);
    std::optional<PostFileMark> mark = mark_of(dir_fd, name, known == folder.files.end() ? nullptr : &known->second);
    // Gone between the listing and the look: still counted, as the listing has it.
    now.emplace(std::move(name), mark.value_or(PostFileMark{}));
  }
  ::closedir(dir);
  folder.take_all(std::move(now));
  folder.whole = folder.watch >= 0;
  return folder.counts();
}

}  // namespace zarvo
