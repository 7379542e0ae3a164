// Start-up migration channel bodies: not available until the migration is built.
#include "startup_migration/startup_migration_channels.h"

namespace zarvo {

namespace {

Error migration_not_available() { return Error{"startup migration is not available in this build"}; }

}  // namespace

Result<Json> begin_startup_migration(AppState&, const Json&) { return migration_not_available(); }

Result<Json> get_startup_migration_status(AppState&, const Json&) { return migration_not_available(); }

}  // namespace zarvo
