// An application state for channel tests: one space "default" made active,
// the given settings, the store file and the workspace inside the test's
// temporary home.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app_state/app_state.h"
#include "json/json_write.h"
#include "support/temp_env.h"

namespace zarvo::testing {

std::unique_ptr<AppState> make_test_app_state(const TempEnv& env, Json settings);

// Appends a chat session with this id and metadata to the state's store;
// false when the store lock is broken.
[[nodiscard]] bool add_chat_session(AppState& state, const std::string& id, std::optional<Json> metadata);

}  // namespace zarvo::testing
