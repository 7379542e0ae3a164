// The scan task a completed chat turn starts on the blocking pool.
#include "memory/memory_maintenance.h"

#include "memory/maintenance_status_store.h"

namespace zarvo {

void maintenance_scan_task(AppState& state, const std::string& reply) { (void)record_maintenance_scan(state, reply); }

}  // namespace zarvo
