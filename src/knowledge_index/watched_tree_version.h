// The version of the watched folders the index last read whole: the source
// watcher takes it as it makes its watches (every folder and file's inode,
// size, modification and change times), and a start whose folders stand as
// that version says needs no run for what changed while it was not running.
// It is stored by the first full run planned after the watcher took it, once
// that run ended well, so what it names is what the index holds.
#pragma once

#include <optional>
#include <string>

#include "app_state/app_state.h"
#include "core/result.h"

namespace zarvo {

// The version stored by the last full run that ended well; none before any.
Result<std::optional<std::string>> stored_watched_tree_version(AppState& state);
// The version the watcher took: stored by the next full run planned after
// this call, should it end well.
void note_watched_tree_version_due(AppState& state, std::string version);
// The version noted for the run beginning now (taken, so one run stores it).
std::optional<std::string> take_watched_tree_version_due(AppState& state);
// Stored for the next start, unless the run left a file unread with its
// error (read again by the next start's run): then none is stored.
Status store_watched_tree_version(AppState& state, const std::string& version);

}  // namespace zarvo
