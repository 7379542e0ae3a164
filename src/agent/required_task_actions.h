// Whether a session's task hints demand actions the turn must take before it
// may end (reading sources or the profile, saving, speaking).
#pragma once

#include "json/json_write.h"

namespace zarvo {

// True when taskHints sets requireSourceRead, requireProfileRead,
// requireSave or requireVoiceSpeech to the JSON value true, or when the
// session is an audio generation agent.
bool has_required_task_actions(const Json& metadata);

}  // namespace zarvo
