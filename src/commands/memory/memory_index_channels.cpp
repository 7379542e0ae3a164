// The memory index channels read no payload.
#include "commands/memory/memory_index_channels.h"

#include "memory/memory_index.h"

namespace zarvo {

Result<Json> memory_diagnostics(AppState& state, const Json&) { return memory_index_status(state); }

Result<Json> memory_rebuild_index(AppState& state, const Json&) {
  ZARVO_TRY_STATUS(sync_memory_index(state));
  return Json{{"success", true}};
}

}  // namespace zarvo
