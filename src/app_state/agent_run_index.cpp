// The store's agent run index.
#include "app_state/agent_run_index.h"

#include "app_state/app_store.h"

namespace zarvo {

AgentRunIndex& agent_run_index(const AppStore& store) { return store.agent_run_index.value; }

}  // namespace zarvo
