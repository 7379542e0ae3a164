// How an MCP tool or resource call shows itself while it runs: runtime
// events named "runtime:mcp-*" for the front end, and trace entries in the
// session ("mcp.tool.start", ...) when the call has a session.
#pragma once

#include <string>

#include "json/json_write.h"
#include "tools/executor/tool_host_context.h"

namespace zarvo {

// Sends the event with the context's session id and no task or runtime ids.
void emit_mcp_event(const InteractiveToolContext& ctx, const std::string& event_type, Json payload);

// Records one trace entry in the context's session; nothing without a
// session, and a failed recording never stops the call.
void record_tool_trace(const InteractiveToolContext& ctx, const std::string& trace_name, const std::string& call_id,
                       const std::string& tool_name, bool success, Json payload);

}  // namespace zarvo
