// The memory maintenance status: its stored form and its initial value.
#include "memory/maintenance_status.h"

#include "app_state/settings_keys.h"
#include "helpers/json_members.h"

namespace zarvo {

Json default_maintenance_status() {
  return Json{{"started", true},
              {"running", false},
              {"lockState", "owner"},
              {"blockedBy", nullptr},
              {"pendingMutations", 0},
              {"lastRunAt", nullptr},
              {"lastScanAt", nullptr},
              {"lastReason", nullptr},
              {"lastSummary", "Zarvo memory maintenance has not run yet."},
              {"lastError", nullptr},
              {"nextScheduledAt", nullptr}};
}

std::optional<Json> parse_maintenance_status_setting(const Json& settings) {
  auto value = parse_json_setting(settings, settings_key::kMemoryMaintenanceStatus);
  if (!value || !value->is_object()) return std::nullopt;
  return value;
}

}  // namespace zarvo
