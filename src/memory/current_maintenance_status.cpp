// The status a memory maintenance update builds on.
#include "memory/current_maintenance_status.h"

#include "app_state/store_access.h"
#include "memory/maintenance_status.h"

namespace zarvo {

Result<Json> current_maintenance_status(AppState& state, const std::optional<Json>& given_status) {
  // The lock is taken even for a given status, so a broken store is reported
  // the same way on every path.
  return with_store(state, [&](const AppStore& store) -> Json {
    if (given_status) return *given_status;
    if (auto stored = parse_maintenance_status_setting(store_settings(store))) return *stored;
    return default_maintenance_status();
  });
}

}  // namespace zarvo
