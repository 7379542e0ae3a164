// Changing a test home's stored store before the program starts, as a
// person's earlier runs would have left it: the store file read into an
// application state of the default space, the change made through that
// state, and the store written back.
#pragma once

#include <functional>

#include "app_state/app_state.h"
#include "support/temp_env.h"

namespace zarvo::testing {

// `change` may use gtest assertions; a failed one leaves the store unwritten.
void change_stored_home(const TempEnv& env, const std::function<void(AppState&)>& change);

}  // namespace zarvo::testing
