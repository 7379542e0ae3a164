// Start-up migration channel bodies: the status is read under its lock; the
// run itself is not built yet.
#include "startup_migration/startup_migration_channels.h"

namespace zarvo {

Result<Json> begin_startup_migration(AppState&, const Json&) {
  return Error{"startup migration is not available in this build"};
}

Result<Json> get_startup_migration_status(AppState& state, const Json&) {
  ZARVO_TRY_ASSIGN(StartupMigrationStatus status,
                   state.startup_migration.with([](StartupMigrationStatus& s) { return s; }));
  return record_to_value(status);
}

}  // namespace zarvo
