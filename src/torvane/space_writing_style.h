// The writing-style skill every space keeps in its workspace root. The
// workspace skills are not built yet, so nothing is written for now.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"

namespace zarvo {

// Whether a default "writing-style" skill was written into the current
// space; false ("nothing written") until the workspace skills are built.
Result<bool> ensure_space_writing_style_skill(AppState& state);

}  // namespace zarvo
