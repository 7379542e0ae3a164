// The subagent spawn, not available in this build.
#include "subagents/spawn_subagents.h"

namespace zarvo {

Result<Json> spawn_subagents(AppState&, const SubagentSpawnRequest&) { return Error{kRealSubagentsUnavailable}; }

}  // namespace zarvo
