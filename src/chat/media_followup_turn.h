// The agent turn that brings a finished media job's result (or a progress
// notice) into the chat that submitted it.
#pragma once

#include <string>

#include "app_state/app_state.h"
#include "core/result.h"

namespace zarvo {

// One turn in `session_id` with `prompt` as its message, not stored as the
// person's message. `from_local_program`: a local program started the work
// that submitted the job, and the turn runs as that program's work.
Status run_media_followup_turn(AppState& app, const std::string& session_id, const std::string& prompt,
                               bool from_local_program);

}  // namespace zarvo
