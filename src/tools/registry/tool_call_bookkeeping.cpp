// Recording the steps of MCP calls in their session, and the tool families of
// a list of tool names.
#include "tools/registry/tool_call_bookkeeping.h"

#include <algorithm>

#include "app_state/store_access.h"
#include "session/session_checkpoints.h"
#include "helpers/tool_family.h"

namespace zarvo {

Status record_mcp_tool_event(AppState& state, const McpToolEvent& event) {
  if (!event.session_id) return ok_status();
  const std::string content =
      event.tool_name + " " + (event.success ? "ok" : "blocked_or_failed") + " " + event.event_name;
  const Json record = {
      {"callId", event.call_id},
      {"payload", event.payload},
      {"success", event.success},
      {"toolName", event.tool_name},
  };
  // change_store prunes sessions over the limit in the same section, removes
  // their files and chat entries after the lock is released, then saves.
  auto changed = change_store(state, [&](AppStore& store) {
    append_session_transcript_record(store, *event.session_id, event.event_name, "tool", content, record);
    append_session_checkpoint(store, *event.session_id, event.event_name, content, record);
    return true;
  });
  if (!changed.ok()) return std::move(changed).take_error();
  return ok_status();
}

std::vector<std::string> tool_families_of_names(const std::vector<std::string>& tool_names,
                                                std::vector<std::string> families) {
  for (const std::string& name : tool_names) {
    std::string family = canonical_tool_family(name);
    if (std::find(families.begin(), families.end(), family) == families.end()) families.push_back(std::move(family));
  }
  return families;
}

}  // namespace zarvo
