// Where the runtime emitter's trace lines go: the host trace log, which
// decides from the settings whether to keep them.
#pragma once

#include <string_view>

namespace zarvo {

struct AppState;

void trace_runtime_event_line(const AppState& app, std::string_view line);

}  // namespace zarvo
