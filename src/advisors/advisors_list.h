// Reading the advisors for the front end, with the lazy load of the active
// space's "advisors" folder that precedes it.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"

namespace zarvo {

// Fills an empty advisor list from the active space's folder. Reading advisor
// folders is not built yet, so this answers "not available" and changes nothing.
Status ensure_advisors_loaded(AppState& state);

// The store's advisors, newest `updatedAt` first (byte-wise, stable).
Result<Json> list_advisors(const AppState& state);

// The advisor templates of the resource folders; not built yet.
Result<Json> list_advisor_templates();

}  // namespace zarvo
