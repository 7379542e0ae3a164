// The deferred MCP tools and actions a tool search found become the
// session's requested direct ones: the next request of the turn offers them
// and the router takes their calls, in this turn and the session's later
// ones. What only the user may do stays refused where the channels are
// dispatched.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

// The callable names of the hits of a tool search answer's "mcpTools" that
// were not available this turn, in the answer's order.
std::vector<std::string> deferred_mcp_hit_names(const Json& search_answer);

// Adds the names to the session metadata's "directMcpTools" (each once, the
// newest last, at most `kMostRequestedMcpTools` kept). Answers whether the
// list changed; an unknown session changes nothing.
inline constexpr size_t kMostRequestedMcpTools = 128;
Result<bool> request_direct_mcp_tools(AppState& state, const std::string& session_id,
                                      const std::vector<std::string>& names);

// Marks the answer's MCP hits whose names are among `direct` as available
// this turn.
void mark_mcp_hits_available(Json& search_answer, const std::vector<std::string>& direct);

// The same for the actions of the answer's "deferredActions": kept in the
// session metadata's "directActions", which the session's tool policy makes
// direct actions of its mode.
inline constexpr const char* kRequestedActionsKey = "directActions";
inline constexpr size_t kMostRequestedActions = 128;
std::vector<std::string> deferred_action_hit_names(const Json& search_answer);
Result<bool> request_direct_actions(AppState& state, const std::string& session_id,
                                    const std::vector<std::string>& names);
void mark_action_hits_available(Json& search_answer, const std::vector<std::string>& direct);

}  // namespace zarvo
