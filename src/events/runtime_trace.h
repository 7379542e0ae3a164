// Where the runtime emitter's trace lines go. The host trace log sits above
// this layer, so start-up installs the writer that hands lines to it; until
// then (and in tests that install none) the lines are dropped.
#pragma once

#include <string_view>

namespace zarvo {

struct AppState;

using RuntimeTraceWriter = void (*)(const AppState& app, std::string_view line);

// Replaces the process-wide writer (nullptr drops the lines).
void install_runtime_trace_writer(RuntimeTraceWriter writer);

void trace_runtime_event_line(const AppState& app, std::string_view line);

}  // namespace zarvo
