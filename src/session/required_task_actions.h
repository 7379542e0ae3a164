// A session's task hints: whether they demand actions the turn must take
// before it may end (reading sources or the profile, saving, speaking), and
// stripping them from the metadata once they have been served.
#pragma once

#include "json/json_write.h"

namespace zarvo {

// True when taskHints sets requireSourceRead, requireProfileRead,
// requireSave or requireVoiceSpeech to the JSON value true, or when the
// session is an audio generation agent.
bool has_required_task_actions(const Json& metadata);

// Removes the 23 task-hint keys from a metadata object in place; true when
// any of them was present, whatever its value (null included).
bool task_hints_present(Json& metadata);

}  // namespace zarvo
