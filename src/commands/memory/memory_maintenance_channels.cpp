// The maintenance channels read no payload; the status channel logs one
// timing line.
#include "commands/memory/memory_maintenance_channels.h"

#include "helpers/time_ids.h"
#include "logging/host_log.h"
#include "memory/current_maintenance_status.h"
#include "memory/maintenance_status_file.h"
#include "memory/memory_maintenance.h"

namespace zarvo {

Result<Json> memory_maintenance_status(AppState& state, const Json&) {
  const unsigned __int128 start = now_millis_u128();
  ZARVO_TRY_ASSIGN(std::optional<Json> from_file, read_maintenance_status(state));
  ZARVO_TRY_ASSIGN(Json status, current_maintenance_status(state, from_file));
  log_timing(state, "settings", "memory:maintenance-status:" + std::to_string(static_cast<uint64_t>(start)),
             "memory:maintenance-status", start);
  return status;
}

Result<Json> memory_maintenance_run(AppState& state, const Json&) { return run_memory_maintenance(state, "manual"); }

}  // namespace zarvo
