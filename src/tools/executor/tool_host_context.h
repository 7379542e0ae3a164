// What a turn loop hands the tool layer for one tool call, borrowed for the
// call, and the call id the MCP steps use for it.
#pragma once

#include <optional>
#include <string>

namespace zarvo {

struct AppState;

struct InteractiveToolContext {
  AppState& state;
  std::string runtime_mode;
  std::optional<std::string> session_id;
  std::optional<std::string> tool_call_id;  // none for calls the loop makes itself
  // A local program (a caller of the assistant daemon) started the turn, or
  // the work it belongs to: handed explicitly to every command the call
  // starts and stored with what it leaves for later (a media follow-up).
  bool from_local_program = false;
};

// The context's call id, else the routed tool name (so calls without an id
// of one tool share one approval key).
inline std::string effective_call_id(const InteractiveToolContext& ctx, const std::string& routed_tool_name) {
  return ctx.tool_call_id ? *ctx.tool_call_id : routed_tool_name;
}

}  // namespace zarvo
