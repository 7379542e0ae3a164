// The moves a task could not write when it ended (its job's next state on a
// full disk, say): kept beside the slots and tried again by the runtime
// loop, so the job moves on once a write goes through instead of staying
// leased until its lease runs out.
#pragma once

#include <functional>

#include "app_state/app_state.h"
#include "core/result.h"
#include "media_runtime/media_job_records.h"
#include "media_runtime/media_runtime_slots.h"

namespace zarvo {

// Keeps `move` (which writes the job's next state) for the claimed attempt.
void keep_unwritten_move(MediaRuntimeSlots& slots, const MediaJobRecord& claimed, std::function<Status()> move);

// Tries each kept move again while its job stands as its task left it (that
// attempt current, leased, in a working state, no task running it); a move
// written, or one whose job moved on otherwise (a cancel, a restart, the
// lease's end), is forgotten.
void retry_unwritten_moves(AppState& state, MediaRuntimeSlots& slots);

// Whether a move waits to be tried again (the loop then looks every tick).
bool has_unwritten_moves(MediaRuntimeSlots& slots);

}  // namespace zarvo
