// Closing the calls a turn left without a result.
#include "agent/pending_tool_calls.h"

#include <algorithm>

#include "agent/tool_result_recorders.h"
#include "agent/turn_run_state.h"
#include "app_state/app_state.h"
#include "events/runtime_events.h"

namespace zarvo {

PendingToolCalls::PendingToolCalls(AppState& state, std::optional<std::string> session_id)
    : state_(state), session_id_(std::move(session_id)) {}

PendingToolCalls::~PendingToolCalls() { abort_pending_tool_calls(); }

void PendingToolCalls::add(const std::string& call_id, const std::string& tool_name) {
  push_unique_pair(entries_, call_id, tool_name);
}

void PendingToolCalls::remove(const std::string& call_id) {
  std::erase_if(entries_, [&](const auto& entry) { return entry.first == call_id; });
}

void PendingToolCalls::abort_pending_tool_calls() noexcept {
  for (const auto& [call_id, tool_name] : entries_) {
    emit_runtime_tool_end(state_, session_id_, call_id, tool_name, false, kToolCallAbortMessage);
    // The run is over either way; a broken store lock leaves only the event.
    if (session_id_) (void)record_aborted_tool_result(state_, *session_id_, call_id, tool_name, kToolCallAbortMessage);
  }
  entries_.clear();
}

}  // namespace zarvo
