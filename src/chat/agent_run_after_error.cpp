// Closing a failed turn's agent run.
#include "chat/agent_run_after_error.h"

#include "app_state/store_access.h"
#include "agent_runs/agent_runs.h"

namespace zarvo {

Status close_agent_run_after_error(AppState& state, const std::string& run_id, const std::string& error) {
  auto closed = change_store(state, [&](AppStore& store) {
    classify_agent_run_error(store, run_id, error);
    return true;
  });
  if (!closed.ok()) return Error{closed.error()};
  return {};
}

}  // namespace zarvo
