// Warming the runtime prompts of session-less runtimes ahead of need, and
// handing one out, warmed again when the model settings or workspace changed.
#pragma once

#include <string>
#include <vector>

#include "app_state/runtime_warm_records.h"
#include "core/result.h"

namespace zarvo {

struct AppState;

// The modes every caller warms, in order.
const std::vector<std::string>& default_warm_modes();

// Builds each mode's prompt afresh (no lock held) and stores them under the
// current settings key. Fails on unreadable settings or a broken warm lock.
Status warm_runtime_prompts(AppState& state, const std::vector<std::string>& modes);
// Warms the default modes on the blocking pool as work of the state; a
// failure is logged.
void start_runtime_warmup(AppState& state);
// The mode's entry, warmed first when missing or warmed under another key.
Result<RuntimeWarmEntry> warm_runtime_entry(AppState& state, const std::string& runtime_mode);

}  // namespace zarvo
