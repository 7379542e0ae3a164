// The background memory maintenance that a finished chat turn makes due.
#pragma once

#include <string>

namespace zarvo {

struct AppState;

// Records the scan after a completed turn with this reply (the next pass
// due sooner after a long reply); errors are dropped.
void maintenance_scan_task(AppState& state, const std::string& reply);

}  // namespace zarvo
