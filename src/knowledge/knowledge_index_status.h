// The knowledge index's runtime state as the diagnostics read it. The index
// runtime is not built yet, so the state is the one it starts with: no build
// running or waiting, no failures, no watched folders.
#pragma once

#include <cstdint>

#include "app_state/app_state.h"
#include "core/result.h"

namespace zarvo {

struct KnowledgeIndexStatus {
  bool is_building = false;
  bool pending_rebuild = false;
  int64_t pending_count = 0;
  int64_t failed_count = 0;
  int64_t watched_root_count = 0;
};

// The state, or "knowledge index state lock is poisoned".
Result<KnowledgeIndexStatus> knowledge_index_status(const AppState& state);

}  // namespace zarvo
