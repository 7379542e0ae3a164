// The orchestration channels.
#include "commands/torvane/orchestration_channels.h"

#include "torvane/orchestration_catalog.h"
#include "torvane/task_graph.h"

namespace zarvo {

Result<Json> torvane_orchestration_plan(AppState&, const Json& payload) {
  ZARVO_TRY_ASSIGN(TorvaneOrchestrationPlan plan, create_torvane_orchestration_run(payload));
  return to_json_value(plan);
}

Result<Json> torvane_orchestration_registry_channel(AppState&, const Json&) { return torvane_orchestration_registry(); }

}  // namespace zarvo
