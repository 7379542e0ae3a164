// What the diagnostics read of the media runtime. The media job runtime is
// not built yet: no scheduler runs and its job load is not available.
#pragma once

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

// Whether the media runtime's scheduler has been started (its handle held).
bool media_runtime_started(const AppState& state);
// The media job load (counts by kind and status, due polls, leased jobs,
// dispatch limits), or an error text.
Result<Json> media_runtime_diagnostics(const AppState& state);
// Takes the media runtime out of the state and stops it (at exit).
void stop_media_runtime(AppState& state);

}  // namespace zarvo
