// An application state for channel tests: one space "default" made active,
// the given settings, the store file and the workspace inside the test's
// temporary home.
#pragma once

#include <memory>

#include "app_state/app_state.h"
#include "json/json_write.h"
#include "support/temp_env.h"

namespace zarvo::testing {

std::unique_ptr<AppState> make_test_app_state(const TempEnv& env, Json settings);

}  // namespace zarvo::testing
