// The torvane agent's profile documents and onboarding state of the current
// space, as the runtime prompt places them. The profile store is not built
// yet, so loading answers "torvane profile not available".
#pragma once

#include <string>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

struct TorvaneProfileBundle {
  std::string profile_dir;
  std::string agent_md;
  std::string soul_md;
  std::string identity_md;
  std::string brand_profile_md;
  std::string bootstrap_md;
  // {"completedAt", "flowMode", "stepIndex"} as stored.
  Json onboarding;
};

Result<TorvaneProfileBundle> load_torvane_profile_bundle(AppState& state);

}  // namespace zarvo
