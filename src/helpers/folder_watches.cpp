// The inotify watches of followed folders.
#include "helpers/folder_watches.h"

#include <unistd.h>

namespace zarvo {

namespace {

void open_notify(FolderWatches& watches) {
  if (watches.notify == -2) watches.notify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}

}  // namespace

int add_folder_watch(FolderWatches& watches, const std::string& key, const std::filesystem::path& path,
                     std::optional<std::string>& displaced) {
  displaced.reset();
  open_notify(watches);
  if (watches.notify < 0) return -1;
  const int watch = ::inotify_add_watch(watches.notify, path.c_str(), kFolderWatchChanges);
  if (watch < 0) return -1;
  if (auto other = watches.key_of_watch.find(watch); other != watches.key_of_watch.end() && other->second != key)
    displaced = other->second;
  watches.key_of_watch[watch] = key;
  return watch;
}

void remove_folder_watch(FolderWatches& watches, int watch) {
  if (watch < 0) return;
  watches.key_of_watch.erase(watch);
  if (watches.notify >= 0) ::inotify_rm_watch(watches.notify, watch);
}

void drain_folder_watches(FolderWatches& watches, const std::function<void()>& overflow,
                          const std::function<void(const std::string& key, const inotify_event& event)>& change) {
  open_notify(watches);
  if (watches.notify < 0) return;
  alignas(inotify_event) char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(watches.notify, buffer, sizeof buffer);
    if (got <= 0) return;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->mask & IN_Q_OVERFLOW) {
        overflow();
        continue;
      }
      auto owner = watches.key_of_watch.find(event->wd);
      if (owner == watches.key_of_watch.end()) continue;
      const std::string key = owner->second;
      if (event->mask & IN_IGNORED) watches.key_of_watch.erase(owner);
      change(key, *event);
    }
  }
}

}  // namespace zarvo
