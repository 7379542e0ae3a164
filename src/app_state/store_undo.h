// A change answered only once it is on the disk, and taken back out of the
// store when it never gets there.
#pragma once

#include <functional>

#include "core/result.h"

namespace zarvo {

struct AppState;
struct AppStore;

// Waits for every change made before the call to reach the disk, as
// `answer_once_saved` does (up to kTypedChangeSaveLimit); when the write
// failed, `undo` takes the caller's change back out of the store under the
// lock (answering whether it changed anything), so no later pass writes
// what was answered as failed. What others changed meanwhile is for `undo`
// to keep.
Status saved_or_undone(AppState& state, const std::function<bool(AppStore&)>& undo);

}  // namespace zarvo
