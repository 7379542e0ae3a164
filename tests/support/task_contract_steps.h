// The task contract's first two steps taken for a test: an intent previewed and
// drafted with the preview's token, and a copy of the store to look at.
#pragma once

#include <string>

#include "app_state/app_store.h"
#include "json/json_write.h"

namespace zarvo {
struct AppState;
}

namespace zarvo::testing {

// The new draft's id ("" after a failure the test has already reported).
std::string draft_task(AppState& state, Json intent);

AppStore store_snapshot(AppState& state);

}  // namespace zarvo::testing
