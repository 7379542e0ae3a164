// Post samples kept per posts folder, followed through the folder's change
// reports.
#include "profile_learning/post_sample_reads.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "helpers/folder_beneath.h"
#include "helpers/folder_watches.h"
#include "helpers/text_paths.h"
#include "profile_learning/account_post_samples.h"
#include "workspace/note_folder_cache.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

// A name with the extension "json", as a path's extension reads: a name that
// only starts with the dot has none.
bool has_json_name(std::string_view name) {
  if (name == "." || name == "..") return false;
  const size_t dot = name.rfind('.');
  return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "json";
}

// The first `at_most` such names of `folder` in name order, and whether it
// holds more. Only the names that may be among them are kept while listing.
struct FirstNames {
  std::vector<std::string> names;
  bool more = false;
};

FirstNames first_json_file_names(int folder, size_t at_most) {
  FirstNames first;
  // Listed through a descriptor of its own on the folder held.
  const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return first;
  DIR* dir = ::fdopendir(listed);
  if (!dir) {
    ::close(listed);
    return first;
  }
  // A heap whose top is the greatest name kept.
  std::vector<std::string>& heap = first.names;
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (!has_json_name(name)) continue;
    if (heap.size() < at_most) {
      heap.emplace_back(name);
      std::push_heap(heap.begin(), heap.end());
      continue;
    }
    first.more = true;
    if (at_most == 0 || !(name < std::string_view(heap.front()))) continue;
    std::pop_heap(heap.begin(), heap.end());
    heap.back() = name;
    std::push_heap(heap.begin(), heap.end());
  }
  ::closedir(dir);
  std::sort_heap(heap.begin(), heap.end());
  return first;
}

// A post file as it was last read: its stamps, whether they had settled then
// (unchanged for the settle time before the read), its bytes and the sample
// they gave (none: they did not parse).
struct PostFileRead {
  FileStamp stamp;
  bool settled = false;
  std::string bytes;
  std::optional<AccountPostSample> sample;
};

struct PostFolder {
  dev_t device = 0;
  ino_t inode = 0;
  int watch = -1;
  // `names` holds every "json" name of the folder, and the watch has reported
  // every change since (each change drops the name's read).
  bool whole = false;
  std::set<std::string> names;
  std::unordered_map<std::string, PostFileRead> reads;
};

// Folders kept (and watched) at most.
constexpr size_t kKeptFoldersAtMost = 32;

struct PostSampleCache {
  std::mutex lock;
  FolderWatches watches;
  std::unordered_map<std::string, PostFolder> by_folder;

  void forget_watch(PostFolder& folder) {
    remove_folder_watch(watches, folder.watch);
    folder.watch = -1;
    folder.whole = false;
  }

  void take_change(PostFolder& folder, const inotify_event& event) {
    if (event.mask & IN_IGNORED) folder.watch = -1;
    if (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
      folder.whole = false;
      return;
    }
    if (event.len == 0) return;
    const std::string name(event.name);
    folder.reads.erase(name);
    if (!has_json_name(name)) return;
    if (event.mask & (IN_CREATE | IN_MOVED_TO)) folder.names.insert(name);
    if (event.mask & (IN_DELETE | IN_MOVED_FROM)) folder.names.erase(name);
  }

  // Takes in every change reported so far.
  void drain() {
    drain_folder_watches(
        watches,
        [&] {
          for (auto& [path, folder] : by_folder) folder.whole = false;
        },
        [&](const std::string& key, const inotify_event& event) {
          if (auto found = by_folder.find(key); found != by_folder.end()) take_change(found->second, event);
        });
  }

  // The folder at `key` (its stamps `self`), watched when a watch can be had.
  PostFolder& folder_at(const std::string& key, const fs::path& path, const struct stat& self) {
    if (!by_folder.contains(key) && by_folder.size() >= kKeptFoldersAtMost) {
      auto dropped = by_folder.begin();
      forget_watch(dropped->second);
      by_folder.erase(dropped);
    }
    PostFolder& folder = by_folder[key];
    if (folder.device != self.st_dev || folder.inode != self.st_ino) {
      // Another folder at the path: nothing known of it.
      forget_watch(folder);
      folder = PostFolder{};
      folder.device = self.st_dev;
      folder.inode = self.st_ino;
    }
    if (folder.watch < 0) {
      std::optional<std::string> displaced;
      folder.watch = add_folder_watch(watches, key, path, displaced);
      folder.whole = false;
      // The same folder reached by another path: that path is listed again
      // from then on.
      if (displaced)
        if (auto earlier = by_folder.find(*displaced); earlier != by_folder.end()) {
          earlier->second.watch = -1;
          earlier->second.whole = false;
        }
    }
    return folder;
  }
};

PostSampleCache& post_sample_cache() {
  static auto* cache = new PostSampleCache;
  return *cache;
}

int64_t nanoseconds_of(const struct timespec& t) { return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

// The bytes of one post file read at most; a larger one is no sample.
constexpr uint64_t kPostFileBytesAtMost = uint64_t{16} << 20;

// The sample of the post file `name` in the folder `folder` (held open).
// `reported`: every change of the name since its read has been reported, so
// a kept read answers as it is. Else a file is parsed again only when it is
// another one or changed: stamps that had settled and are the same answer at
// once, else its bytes are read and compared. None when it is not a regular
// file (a link is never followed: the agent's commands may have left it to a
// file of the person's) or does not parse.
const AccountPostSample* post_sample(std::unordered_map<std::string, PostFileRead>& reads, int folder,
                                     const std::string& name, bool reported) {
  if (reported)
    if (auto kept = reads.find(name); kept != reads.end()) return kept->second.sample ? &*kept->second.sample : nullptr;
  const int64_t now_ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  struct stat info {};
  if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) {
    reads.erase(name);
    return nullptr;
  }
  const FileStamp stamp{true,
                        uint64_t(info.st_dev),
                        uint64_t(info.st_ino),
                        uint64_t(info.st_size),
                        nanoseconds_of(info.st_mtim),
                        nanoseconds_of(info.st_ctim)};
  PostFileRead& read = reads[name];
  if (read.settled && read.stamp == stamp) return read.sample ? &*read.sample : nullptr;
  Result<std::optional<std::string>> bytes = read_file_beneath(folder, name, kPostFileBytesAtMost);
  if (!bytes || !*bytes) {
    reads.erase(name);
    return nullptr;
  }
  if (!read.stamp.present || **bytes != read.bytes) {
    std::optional<Json> post = parse_json_value(**bytes);
    read.sample = post ? std::optional<AccountPostSample>(account_post_sample_from_value(*post)) : std::nullopt;
    read.bytes = std::move(**bytes);
  }
  read.stamp = stamp;
  read.settled = now_ns - std::max(stamp.mtime_ns, stamp.ctime_ns) >= note_folder_settle_time().count();
  return read.sample ? &*read.sample : nullptr;
}

}  // namespace

std::vector<AccountPostSample> first_post_samples(const HeldFolder& posts_folder, size_t limit) {
  const std::string key = posts_folder.path().string();
  PostSampleCache& cache = post_sample_cache();
  std::lock_guard guard(cache.lock);
  cache.drain();
  struct stat self {};
  if (!posts_folder.held() || ::fstat(posts_folder.fd(), &self) != 0 || !S_ISDIR(self.st_mode)) {
    if (auto found = cache.by_folder.find(key); found != cache.by_folder.end()) {
      cache.forget_watch(found->second);
      cache.by_folder.erase(found);
    }
    return {};
  }
  const int held = posts_folder.fd();
  // The watch is put on the folder held (its descriptor's name), never on a
  // path the agent's commands could have turned into a link meanwhile.
  PostFolder& folder = cache.folder_at(key, opened_descriptor_name(held), self);

  std::vector<AccountPostSample> samples;
  std::unordered_set<std::string> looked_at;
  auto take = [&](const std::string& name, bool reported) {
    looked_at.insert(name);
    if (const AccountPostSample* sample = post_sample(folder.reads, held, name, reported)) samples.push_back(*sample);
  };
  if (folder.watch >= 0) {
    // Reported changes since the last listing, or a listing now that the
    // watch is in place (what was read before it is looked at again).
    const bool reported = folder.whole;
    if (!folder.whole) {
      FirstNames all = first_json_file_names(held, SIZE_MAX);
      folder.names = std::set<std::string>(all.names.begin(), all.names.end());
      folder.whole = true;
    }
    for (const std::string& name : folder.names) {
      if (samples.size() >= limit) break;
      take(name, reported);
    }
  } else {
    // No watch: the names the limit may reach are listed, more only when too
    // many of them are not posts.
    for (size_t at_most = limit + 64;; at_most = at_most > SIZE_MAX / 4 ? SIZE_MAX : at_most * 4) {
      const FirstNames first = first_json_file_names(held, at_most);
      samples.clear();
      for (const std::string& name : first.names) {
        if (samples.size() >= limit) break;
        take(name, false);
      }
      if (samples.size() >= limit || !first.more) break;
    }
  }
  // What the listing did not look at is let go.
  std::erase_if(folder.reads, [&](const auto& entry) { return !looked_at.contains(entry.first); });
  return samples;
}

}  // namespace zarvo
