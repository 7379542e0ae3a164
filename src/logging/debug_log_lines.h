// The store's short history of trace lines ("debugLogs"), kept only while
// the user has switched debug logging on.
#pragma once

#include <string>

#include "app_state/app_state.h"

namespace zarvo {

// Adds `line` at the front of debugLogs (at most 200 kept) when the setting
// "debug_log_enabled" is the boolean true; nothing when the store lock is
// broken. Never fails.
void append_debug_log_line(StoreCell& store, const std::string& line);

}  // namespace zarvo
