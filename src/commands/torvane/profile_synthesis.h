// The profile synthesis that completes the onboarding screens: three agent
// turns write Soul.md, BrandProfile.md and the writing-style skill in turn
// (each failed turn replaced by its fixed text and recorded), then the
// documents, the style profile, the skill and the finished onboarding state
// are written. One synthesis of a space runs at a time; a second waits.
#pragma once

#include <string>

#include "core/result.h"
#include "json/json_write.h"
#include "torvane/onboarding_artifacts.h"

namespace zarvo {

struct AppState;

// One agent generation of the artifact in its own session; the reply as the
// agent wrote it.
Result<std::string> generate_onboarding_artifact(AppState& state, const std::string& kind, const Json& answers,
                                                 const Json& style_profile, const std::string& reference_template,
                                                 const EarlierArtifacts& earlier);

// {onboardingState, skill {name, path}, styleProfile, success, summary}.
Result<Json> synthesize_torvane_profile(AppState& state, const Json& answers);

}  // namespace zarvo
