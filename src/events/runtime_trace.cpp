// Hands the runtime emitter's trace lines to the host trace log.
#include "events/runtime_trace.h"

#include <string>

#include "logging/host_log.h"

namespace zarvo {

void trace_runtime_event_line(const AppState& app, std::string_view line) { log_trace(app, std::string(line)); }

}  // namespace zarvo
