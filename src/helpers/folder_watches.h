// Folders followed through their change reports (inotify): one watch per
// folder, named by the caller's key, and the reports handed to the caller as
// they are read. Not thread-safe: the owner holds its own lock.
#pragma once

#include <sys/inotify.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>

namespace zarvo {

// The changes of a folder's entries and of the folder itself.
inline constexpr uint32_t kFolderWatchChanges = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                                IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

struct FolderWatches {
  int notify = -2;  // -2 not opened yet, -1 none to be had
  std::unordered_map<int, std::string> key_of_watch;
};

// The watch of the folder at `path` for `key` (-1 when none can be had). The
// same folder reached by another path shares the watch: `displaced` is then
// that other key, which the watch no longer reports for.
int add_folder_watch(FolderWatches& watches, const std::string& key, const std::filesystem::path& path,
                     std::optional<std::string>& displaced);

// Stops the watch (none: -1).
void remove_folder_watch(FolderWatches& watches, int watch);

// Reads every report so far: `overflow` when some were lost, `change` with the
// key of each report of a known watch (a watch the system ended, IN_IGNORED,
// is forgotten before).
void drain_folder_watches(FolderWatches& watches, const std::function<void()>& overflow,
                          const std::function<void(const std::string& key, const inotify_event& event)>& change);

}  // namespace zarvo
