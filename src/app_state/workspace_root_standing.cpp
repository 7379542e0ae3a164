// Telling whether the held workspace root is still the folder at its path.
#include "app_state/workspace_root_standing.h"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "core/error_output.h"
#include "events/event_sink.h"
#include "helpers/path_containment.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

struct HeldRoot {
  fs::path path;
  HeldFolder folder;
  // The window was told of this loss.
  bool told = false;
};

// The roots held by the states of this process, by path.
std::mutex g_roots_mutex;
std::vector<HeldRoot> g_roots;

fs::path folded(const fs::path& path) { return fs::path(normalize_path_lexically(path.string())); }

bool at_or_inside(const fs::path& path, const fs::path& base) { return path_within_root(path.string(), base.string()); }

// The folder at the held root's path is the one held: a folder renamed away
// keeps its inode under its new name, and one deleted keeps its inode while
// it is held open, so a folder made anew at the name is another.
bool stands(const HeldFolder& held) {
  struct stat mine {};
  struct stat there {};
  if (!held.held() || ::fstat(held.fd(), &mine) != 0 || ::stat(held.path().c_str(), &there) != 0) return false;
  return S_ISDIR(there.st_mode) && mine.st_dev == there.st_dev && mine.st_ino == there.st_ino;
}

// The refusal for the lost root `entry`; the window is told the first time
// (set under the lock, sent by the caller once the lock is let go).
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
  if (!held.held()) return;
  std::lock_guard lock(g_roots_mutex);
  const fs::path path = folded(held.path());
  auto it = std::find_if(g_roots.begin(), g_roots.end(), [&](const HeldRoot& r) { return r.path == path; });
  if (it == g_roots.end()) g_roots.push_back(HeldRoot{path, held, false});
  else *it = HeldRoot{path, held, false};
}

void forget_held_workspace_root(const fs::path& path) {
  std::lock_guard lock(g_roots_mutex);
  const fs::path key = folded(path);
  std::erase_if(g_roots, [&](const HeldRoot& r) { return r.path == key; });
}

Result<std::optional<HeldFolder>> standing_held_root(const fs::path& root) {
  std::optional<fs::path> tell;
  Result<std::optional<HeldFolder>> out = std::optional<HeldFolder>();
  {
    std::lock_guard lock(g_roots_mutex);
    const fs::path key = folded(root);
    for (HeldRoot& entry : g_roots) {
      if (!at_or_inside(key, entry.path)) continue;
      const bool there = stands(entry.folder);
      // Found again where it was (moved back): a later loss is told again.
      if (there) entry.told = false;
      if (!there) {
        out = lost(entry, tell);
        break;
      }
      if (entry.path == key) out = std::optional<HeldFolder>(entry.folder);
    }
  }
  tell_window(tell);
  return out;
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
      if (stands(entry.folder)) continue;
      out = lost(entry, tell);
      break;
    }
  }
  tell_window(tell);
  return out;
}

bool is_workspace_root_lost(std::string_view error_text) { return error_text == kWorkspaceRootLostText; }

}  // namespace zarvo
