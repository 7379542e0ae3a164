// Hands the runtime emitter's trace lines to the host trace log.
#include "events/runtime_trace.h"

namespace zarvo {

void trace_runtime_event_line(const AppState& app, std::string_view line) {
  // The host trace log is not part of this build yet; until it is, the
  // lines are not kept anywhere.
  (void)app;
  (void)line;
}

}  // namespace zarvo
