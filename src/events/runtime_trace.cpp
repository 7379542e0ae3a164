// The installed writer of the runtime emitter's trace lines.
#include "events/runtime_trace.h"

#include <atomic>

namespace zarvo {

namespace {
std::atomic<RuntimeTraceWriter> g_trace_writer{nullptr};
}  // namespace

void install_runtime_trace_writer(RuntimeTraceWriter writer) { g_trace_writer.store(writer); }

void trace_runtime_event_line(const AppState& app, std::string_view line) {
  if (RuntimeTraceWriter writer = g_trace_writer.load()) writer(app, line);
}

}  // namespace zarvo
