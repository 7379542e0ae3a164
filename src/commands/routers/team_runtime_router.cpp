// The team runtime, collaboration and review docket channels (asked by the agent runs router first). Of them this
// build answers the three listings of a session's runtime records, the fork and the routed runtime query; every other
// name travels on down the chain.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "app_state/store_access.h"
#include "commands/agent_runs/runtime_query.h"
#include "commands/agent_runs/session_runtime_ops.h"
#include "commands/channel_table.h"
#include "commands/family_routers.h"
#include "helpers/request_payload.h"
#include "session/session_queries.h"

namespace zarvo {

namespace {

// What the three listings read: ids trimmed, child sessions only for JSON
// true, a limit only as a JSON integer of 0 or more (anything else lists all).
struct RuntimeRecordsQuery {
  std::string session_id;
  bool include_child_sessions = false;
  std::optional<std::string> runtime_id;
  std::optional<uint64_t> limit;

  static constexpr std::string_view record_name = "RuntimeRecordsQuery";
  static constexpr bool record_defaults = true;
  template <class Self = RuntimeRecordsQuery>
  static constexpr auto record_fields() {
    return std::tuple{field("sessionId", &Self::session_id),
                      field("includeChildSessions", &Self::include_child_sessions),
                      field("runtimeId", &Self::runtime_id), field("limit", &Self::limit)};
  }
};

Result<Json> runtime_get_trace(AppState& state, const Json& payload) {
  auto q = read_lenient_payload<RuntimeRecordsQuery>(payload);
  return with_store(state, [&](const AppStore& store) {
    return list_session_transcript_records(store, q.session_id, q.include_child_sessions, q.limit);
  });
}

Result<Json> runtime_get_checkpoints(AppState& state, const Json& payload) {
  auto q = read_lenient_payload<RuntimeRecordsQuery>(payload);
  return with_store(state, [&](const AppStore& store) {
    return list_session_checkpoints(store, q.session_id, q.include_child_sessions, q.runtime_id, q.limit);
  });
}

Result<Json> runtime_get_tool_results(AppState& state, const Json& payload) {
  auto q = read_lenient_payload<RuntimeRecordsQuery>(payload);
  return with_store(state, [&](const AppStore& store) {
    return list_session_tool_results(store, q.session_id, q.include_child_sessions, q.runtime_id, q.limit);
  });
}

constexpr auto kNameRules = std::to_array<std::string_view>({
    "team-runtime:",
    "collab:",
    "review:dockets:",
    "runtime:query",
    "runtime:resume",
    "runtime:get-trace",
    "runtime:get-checkpoints",
    "runtime:get-tool-results",
    "runtime:fork-session",
    "runtime:list-approvals",
    "chat:get-runtime-state",
    "task-panel:list",
});

constexpr auto kChannels = std::to_array<ChannelEntry>({
    {"runtime:get-trace", runtime_get_trace},
    {"runtime:get-checkpoints", runtime_get_checkpoints},
    {"runtime:get-tool-results", runtime_get_tool_results},
    {"runtime:fork-session", runtime_fork_session},
    {.name = "runtime:query", .body = nullptr, .caller_body = start_runtime_query},
});

}  // namespace

constinit const ChannelFamily kTeamRuntimeFamily{"handle_team_runtime_channel", kNameRules, kChannels};

}  // namespace zarvo
