// Confirming a brand initialization draft: a new brand space made active,
// the draft's brand saved there as the primary brand, its BrandProfile.md
// written and the AI index rebuilt.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// `send_event`: the window is told of the new space ("space:changed").
Result<Json> confirm_initialization_draft(AppState& state, bool send_event);

}  // namespace zarvo
