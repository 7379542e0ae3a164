// The MCP steps' events through the one event sink and their traces through
// the tool-call bookkeeping.
#include "tools/executor/mcp_call_steps.h"

#include "events/runtime_events.h"
#include "tools/registry/tool_call_bookkeeping.h"

namespace zarvo {

void emit_mcp_event(const InteractiveToolContext& ctx, const std::string& event_type, Json payload) {
  emit_runtime_event(ctx.state, event_type, ctx.session_id, std::nullopt, std::nullopt, std::nullopt,
                     std::move(payload));
}

void record_tool_trace(const InteractiveToolContext& ctx, const std::string& trace_name, const std::string& call_id,
                       const std::string& tool_name, bool success, Json payload) {
  if (!ctx.session_id) return;
  McpToolEvent event{trace_name, success, tool_name, ctx.session_id, call_id, std::move(payload)};
  (void)record_mcp_tool_event(ctx.state, event);
}

}  // namespace zarvo
