// The start-up migration run: the earlier product's database read outside the
// store lock and applied to the live store in one lock section (so what the
// user changes meanwhile survives), the loose Markdown manuscripts upgraded,
// the store saved, the receipt written; every stage pushed to the front end
// as "app:startup-migration-status". A failure ends in "failed" with the
// needs unchanged, so the dialog can start again.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// Starts a run when none is running and something is needed; answers the
// status (as changed by this call) and emits it. Runs on the blocking pool as
// work of the state. "startup migration lock is poisoned" when broken.
Result<Json> start_startup_migration(AppState& state);

// The run itself (blocking file and database work); reports only through the
// status, its events and the receipt.
void run_startup_migration(AppState& state);

// The sizes of the ten migrated lists, keyed as the receipt keeps them.
Result<Json> count_migrated_records(const AppState& state);

// What the dialog says when the run is done.
std::string migration_completion_message(const std::optional<Json>& imported_counts,
                                         const std::optional<Json>& project_upgrade_counts);

}  // namespace zarvo
