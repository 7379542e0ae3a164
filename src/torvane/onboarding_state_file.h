// The onboarding state of a torvane profile folder (onboarding-state.json):
// any JSON value, changed only when it is an object. Readers never fail: a
// missing, unreadable or malformed file reads as the default state.
#pragma once

#include <cstdint>
#include <filesystem>

#include "core/result.h"
#include "helpers/held_folder.h"
#include "json/json_write.h"

namespace zarvo {

// The screen flow's own state a new onboarding state holds.
Json default_ui_flow_value();
// version 2, "screen-flow", no start, stamped now, nothing asked or answered.
Json default_onboarding_state();
// The state's "uiFlow", inserted with its default when absent. The state must
// be an object.
Json& default_ui_flow(Json& state);

// Whether "completedAt" is a non-blank text.
bool onboarding_completed(const Json& state);
// A JSON integer member at least 0; 0 when missing, negative or fractional.
int64_t onboarding_step_member(const Json& state, std::string_view key);

// The state file of the folder as parsed, or the default state.
Json read_onboarding_state_file(const HeldFolder& profile);
// The two-space layout with keys in byte order, no final line feed; an object
// gets a fresh "updatedAt" first.
Status write_onboarding_state_file(const HeldFolder& profile, const Json& state);

}  // namespace zarvo
