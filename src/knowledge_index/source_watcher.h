// The source watcher: inotify watches on every folder of the knowledge roots
// (added as folders appear, each folder opened beneath the one above it with
// no link followed and watched through its descriptor, the index and data
// folders passed over); 1.2 s after the last change it asks for a full run, or for a
// catalog refresh and a visual check. A root that cannot be watched whole is
// polled every 30 s by a (path, size, mtime) listing.
//
// What the roots hold is taken as changed (a change of unknown paths) at the
// first watch, for what changed while the program was not running, unless
// they stand as the index last read them (their version, taken beneath each
// root's folder as the watches are made, is the one the last full run planned
// after an earlier watch stored: `knowledge_index/watched_tree_version.h`);
// when a root comes or goes; and when a root's folder is another than the one
// watched (deleted and made anew, as a checkout or a sync tool does: its
// watches are made again). A run already asked for stays asked for across a
// re-watch. A root come or gone is left to a full run asked for or under way
// that reads the roots as they stand (`full_run_reads_roots`), so a
// registration's run is the only one it brings.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <vector>

#include "app_state/app_state.h"

namespace zarvo {

struct KnowledgeWatchHooks {
  // The folders to watch now.
  std::function<std::vector<std::filesystem::path>(AppState&)> roots;
  // Whether a change with these paths (none: unknown) needs a full run.
  std::function<bool(AppState&, const std::vector<std::filesystem::path>&)> needs_full_run;
};

struct KnowledgeWatchTiming {
  std::chrono::milliseconds quiet{1200};
  std::chrono::milliseconds turn{300};
  std::chrono::milliseconds poll{30000};
  size_t max_folders = 8192;
  // A file or folder changed less than this before the watch was made may
  // change again within the same time stamp: its folders are then not taken
  // as read at the next start.
  std::chrono::milliseconds settled{2000};
};

// Starts the watcher on a thread of its own, stopped and joined when the state ends.
void start_knowledge_source_watcher(AppState& state, KnowledgeWatchHooks hooks, KnowledgeWatchTiming timing = {});

// Whether the watcher was started for this state: its first walk of the
// workspace's knowledge folder removes the notes' stale temporaries (or, when
// it cannot walk the folder whole, it sweeps the folder on its own).
bool knowledge_source_watcher_started(const AppState& state);

}  // namespace zarvo
