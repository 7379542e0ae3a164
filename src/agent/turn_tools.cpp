// The tools of one model request: MCP tools gathered outside the store lock,
// then the session's tool policy resolved and its plan recorded under it,
// ending like every store change (prune, then one save), and the plan traced
// and the policy turned into definitions once the lock is given back.
#include "agent/turn_tools.h"

#include <cstdio>
#include <limits>

#include "advisors/member_skills.h"
#include "app_state/store_access.h"
#include "logging/redaction.h"
#include "mcp/mcp_servers.h"
#include "session/session_checkpoints.h"
#include "tools/registry/tool_inventory.h"
#include "tools/registry/turn_tool_definitions.h"

namespace zarvo {

namespace {

void write_plan_trace(const Json& inventory) {
  const std::string line =
      "[tools][plan] " + redact_text(json_compact_text(inventory), std::numeric_limits<size_t>::max()) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

Result<Json> resolve_turn_tool_plan(AppState& state, const std::string& runtime_mode,
                                    const std::optional<std::string>& session_id,
                                    const std::optional<McpToolListing>& mcp_listing) {
  // The policy is resolved once under the lock (the checkpoints appended
  // there do not shape it); the plan and the definitions are both laid out
  // from it, the trace and the definitions after the lock is given back.
  struct Plan {
    SessionToolPolicy policy;
    Json inventory;
  };
  auto outcome = change_store(state, [&](AppStore& store) -> StoreChange<Plan> {
    Plan plan{resolve_member_tool_policy(store, runtime_mode, session_id, mcp_listing), Json()};
    plan.inventory = tool_inventory_of_policy(plan.policy, session_id);
    if (session_id) {
      append_session_checkpoint(store, *session_id, "tool_plan", "tool plan generated", plan.inventory);
      if (auto activation = member_runtime_state(store, *session_id))
        append_session_checkpoint(store, *session_id, "memberSkillActivation", "member skill activation resolved",
                                  std::move(*activation));
    }
    return {std::move(plan), session_id.has_value()};
  });
  if (!outcome.ok()) return std::move(outcome).take_error();
  write_plan_trace(outcome.value().inventory);
  return tool_definitions_of_policy(outcome.value().policy);
}

Json collect_turn_tools(AppState& state, const std::string& runtime_mode,
                        const std::optional<std::string>& session_id) {
  auto servers = load_mcp_server_records(state);
  auto listed = list_mcp_tools(state, servers.ok() ? servers.value() : std::vector<McpServerRecord>{});
  std::optional<McpToolListing> mcp_listing;
  if (listed.ok()) mcp_listing = std::move(listed).value();
  auto plan = resolve_turn_tool_plan(state, runtime_mode, session_id, mcp_listing);
  if (!plan.ok()) return runtime_mode_tool_definitions(runtime_mode);
  return std::move(plan).value();
}

}  // namespace zarvo
