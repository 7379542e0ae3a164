// Start-up migration channel bodies: the status is read under its lock; a
// start hands over to the migration run.
#include "startup_migration/startup_migration_channels.h"

#include "startup_migration/startup_migration_run.h"

namespace zarvo {

Result<Json> begin_startup_migration(AppState& state, const Json&) { return start_startup_migration(state); }

Result<Json> get_startup_migration_status(AppState& state, const Json&) {
  ZARVO_TRY_ASSIGN(StartupMigrationStatus status,
                   state.startup_migration.with([](StartupMigrationStatus& s) { return s; }));
  return record_to_value(status);
}

}  // namespace zarvo
