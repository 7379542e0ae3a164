// The readers and writers of the start-up migration records, compiled once here.
#include "app_state/startup_migration_records.h"

namespace zarvo {

template struct Codec<StartupMigrationStatus>;
template struct Codec<StartupMigrationReceipt>;

}  // namespace zarvo
