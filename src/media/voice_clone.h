// Starting the voice clone of a subject's voice sample. Voice cloning is not
// part of this build: the call answers that it is not available.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "subjects/subject_records.h"

namespace zarvo {

// "voice clone not available" for now; callers ignore the answer.
Status start_subject_voice_clone(AppState& state, const SubjectRecord& subject);

}  // namespace zarvo
