// Reading the advisors for the front end, with the seeding of an empty list
// from the active space's "advisors" folder that precedes it.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"

namespace zarvo {

// The settings key listing the spaces whose advisors folder has seeded the
// list once already: deleting the last advisor does not bring them back.
inline constexpr const char* kAdvisorsSeededSpacesKey = "advisors_seeded_spaces";

// Fills an empty advisor list from the active space's "advisors/<id>/config.json"
// folders, once per space.
Status seed_advisors_from_workspace(AppState& state);

// The store's advisors, newest `updatedAt` first (byte-wise, stable).
Result<Json> list_advisor_records(const AppState& state);

}  // namespace zarvo
