// What a whole save of a state's store writes, for a test that compares the
// store file (or the file with its journal) with it.
#pragma once

#include <string>

#include "app_state/app_state.h"
#include "support/temp_env.h"

namespace zarvo::testing {

// Saves a copy of the state's store whole beside the test's home
// ("whole/zarvo-state.json") and answers that file's text.
std::string whole_save_text(const TempEnv& env, AppState& state);

}  // namespace zarvo::testing
