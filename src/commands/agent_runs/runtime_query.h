// "runtime:query": one routed agent query. The request is routed to an
// intent and a role, registered as an agent run of source "runtime-query"
// (refused while the session runs an agent), worked by a team of roles first
// when the route asks for several agents or a long-running task, and then
// either held for a person's approval or answered by one chat generation
// whose reply, route and team result are the answer.
//
// A held query waits in memory under its approval id. The window's
// "chat:confirm-tool" hands the answer on (start-up installs the handler):
// a confirmation runs the generation on the blocking pool, its reply reaching
// the chat view as events; a rejection ends the run "cancelled". A query the
// agent's own command tool starts runs one level deeper than the one whose
// generation called it; the third level is refused.
#pragma once

#include <optional>
#include <string>

#include "app_state/app_state.h"
#include "commands/dispatch.h"
#include "core/result.h"
#include "events/approval_registry.h"
#include "json/json_write.h"

namespace zarvo {

inline constexpr int kAgentNestingLimit = 3;
inline constexpr const char* kAgentNestingRefusal = "agent nesting limit reached (3)";
inline constexpr const char* kRuntimeApprovalRejected = "runtime approval rejected";

// The payload's "metadata" "useRealSubagents" when it is a JSON boolean, else
// the settings' "experimental" "realSubagentsEnabled" when it is one, else
// false.
bool real_subagents_enabled(const Json& settings, const Json* metadata);

// While one lives, the thread runs the generation of a query at this
// nesting level (0: none); a query the agent's command tool starts from it
// lies one level deeper.
class RuntimeQueryDepthScope {
 public:
  explicit RuntimeQueryDepthScope(int depth);
  ~RuntimeQueryDepthScope();
  RuntimeQueryDepthScope(const RuntimeQueryDepthScope&) = delete;
  RuntimeQueryDepthScope& operator=(const RuntimeQueryDepthScope&) = delete;

 private:
  int saved_;
};

// The channel body.
Result<Json> start_runtime_query(AppState& state, const Json& payload, ChannelCaller caller);

// The handler start-up installs into the approval registry: a resolved
// "runtime_query" approval carries its held query on or ends it.
void continue_held_runtime_query(AppState& state, const RuntimeApprovalRecord& approval);
void install_runtime_query_continuation();

}  // namespace zarvo
