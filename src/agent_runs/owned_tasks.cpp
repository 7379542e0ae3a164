// Listing a session's runtime tasks.
#include "agent_runs/owned_tasks.h"

namespace zarvo {

Json session_owned_tasks_json(const std::vector<RuntimeTask>& tasks, const std::string& session_id) {
  Json out = Json::array();
  for (const RuntimeTask& task : tasks)
    if (task.owner_session_id == session_id) out.push_back(record_to_value(task));
  return out;
}

}  // namespace zarvo
