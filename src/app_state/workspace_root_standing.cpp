// Telling whether the held workspace root is still the folder at its path.
#include "app_state/workspace_root_standing.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "core/error_output.h"
#include "events/event_sink.h"
#include "helpers/owned_fd.h"
#include "helpers/path_containment.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

// A root held by a state of this process, known by its path and by the
// folder's identity: the state's own descriptor keeps the folder (and so
// its inode) alive, moved or deleted, so no folder made later at the name
// can pass for it.
struct HeldRoot {
  fs::path path;
  dev_t device = 0;
  ino_t inode = 0;
  // The window was told of this loss.
  bool told = false;
  std::shared_ptr<const FolderLinkTrust> trust;
};

std::mutex g_roots_mutex;
std::vector<HeldRoot> g_roots;

fs::path folded(const fs::path& path) { return fs::path(normalize_path_lexically(path.string())); }

bool at_or_inside(const fs::path& path, const fs::path& base) { return path_within_root(path.string(), base.string()); }

bool is(const struct stat& info, const HeldRoot& entry) {
  return S_ISDIR(info.st_mode) && info.st_dev == entry.device && info.st_ino == entry.inode;
}

// The folder at the entry's path is the one held.
bool stands(const HeldRoot& entry) {
  struct stat there {};
  return ::stat(entry.path.c_str(), &there) == 0 && is(there, entry);
}

// The refusal for the lost root `entry`; the window is told the first time
// (marked under the lock, sent by the caller once the lock is let go).
Error lost(HeldRoot& entry, std::optional<fs::path>& tell) {
  if (!entry.told) {
    entry.told = true;
    tell = entry.path;
  }
  return Error{std::string(kWorkspaceRootLostText), ErrorKind::NotConfigured};
}

void tell_window(const std::optional<fs::path>& path) {
  if (!path) return;
  const std::string shown = utf8_lossy(path->string());
  write_error_line("[Zarvo workspace] the workspace folder is no longer at " + shown);
  emit_event(kWorkspaceRootLostEvent, Json{{"path", shown}, {"message", std::string(kWorkspaceRootLostText)}});
}

}  // namespace

void note_held_workspace_root(const HeldFolder& held) {
  struct stat info {};
  if (!held.held() || ::fstat(held.fd(), &info) != 0) return;
  HeldRoot noted{folded(held.path()), info.st_dev, info.st_ino, false, nullptr};
  std::lock_guard lock(g_roots_mutex);
  auto it = std::find_if(g_roots.begin(), g_roots.end(), [&](const HeldRoot& r) { return r.path == noted.path; });
  if (it == g_roots.end()) {
    g_roots.push_back(std::move(noted));
    return;
  }
  // The trust is the person's for the root's path: each link is still
  // judged against its record wherever it is followed.
  noted.trust = std::move(it->trust);
  *it = std::move(noted);
}

void note_held_root_link_trust(const fs::path& root, std::shared_ptr<const FolderLinkTrust> trust) {
  const fs::path key = folded(root);
  std::lock_guard lock(g_roots_mutex);
  for (HeldRoot& entry : g_roots)
    if (entry.path == key) entry.trust = trust;
}

void forget_held_workspace_root(const fs::path& path) {
  const fs::path key = folded(path);
  std::lock_guard lock(g_roots_mutex);
  std::erase_if(g_roots, [&](const HeldRoot& r) { return r.path == key; });
}

std::vector<fs::path> held_workspace_root_paths() {
  std::lock_guard lock(g_roots_mutex);
  std::vector<fs::path> paths;
  for (const HeldRoot& root : g_roots) paths.push_back(root.path);
  return paths;
}

Result<std::optional<HeldFolder>> standing_held_root(const fs::path& root) {
  const fs::path key = folded(root);
  std::optional<fs::path> tell;
  std::optional<HeldRoot> exact;
  std::optional<Error> refused;
  {
    std::lock_guard lock(g_roots_mutex);
    for (HeldRoot& entry : g_roots) {
      if (!at_or_inside(key, entry.path)) continue;
      if (!stands(entry)) {
        refused = lost(entry, tell);
        break;
      }
      // Found again where it was (moved back): a later loss is told again.
      entry.told = false;
      if (entry.path == key) exact = entry;
    }
  }
  tell_window(tell);
  if (refused) return std::move(*refused);
  if (!exact) return std::optional<HeldFolder>();
  // Opened by its name, then known for the held folder by its identity: a
  // folder put at the name meanwhile is refused as the loss it is.
  OwnedFd opened(::open(exact->path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat info {};
  if (opened.fd < 0 || ::fstat(opened.fd, &info) != 0 || !is(info, *exact)) {
    std::optional<fs::path> told_now;
    {
      std::lock_guard lock(g_roots_mutex);
      for (HeldRoot& entry : g_roots)
        if (entry.path == exact->path && entry.device == exact->device && entry.inode == exact->inode)
          (void)lost(entry, told_now);
    }
    tell_window(told_now);
    return Error{std::string(kWorkspaceRootLostText), ErrorKind::NotConfigured};
  }
  HeldFolder held = HeldFolder::adopt(std::move(opened), root);
  if (exact->trust) held = held.with_link_trust(exact->trust);
  return std::optional<HeldFolder>(std::move(held));
}

Status may_make_root_by_name(const fs::path& root) {
  struct stat info {};
  if (::stat(root.c_str(), &info) == 0) return ok_status();
  std::optional<fs::path> tell;
  Status out = ok_status();
  {
    std::lock_guard lock(g_roots_mutex);
    for (HeldRoot& entry : g_roots) {
      if (!at_or_inside(root, entry.path) && !at_or_inside(entry.path, root)) continue;
      if (stands(entry)) continue;
      out = lost(entry, tell);
      break;
    }
  }
  tell_window(tell);
  return out;
}

bool is_workspace_root_lost(std::string_view error_text) { return error_text == kWorkspaceRootLostText; }

}  // namespace zarvo
