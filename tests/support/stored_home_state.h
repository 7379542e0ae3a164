// Changing a test home's stored store before the program starts, as a
// person's earlier runs would have left it: the store file read into an
// application state of the default space, the change made through that
// state, and the store written back.
#pragma once

#include <filesystem>
#include <functional>

#include "app_state/app_state.h"
#include "support/temp_env.h"

namespace zarvo::testing {

// `change` may use gtest assertions; a failed one leaves the store unwritten.
void change_stored_home(const TempEnv& env, const std::function<void(AppState&)>& change);

// `folder` registered as a tracked folder in the stored store, as the folder
// dialog registers one while the default space is active: named
// "<folder's name> · default", its id the folder's name.
void register_tracked_folder(const TempEnv& env, const std::filesystem::path& folder);

}  // namespace zarvo::testing
