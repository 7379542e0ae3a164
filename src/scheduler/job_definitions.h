// The scheduler's job definitions, rebuilt from the torvane tasks at start-up
// and after the migration. The scheduler is not built yet: the definitions
// stay as they are.
#pragma once

namespace zarvo {

struct AppStore;

// Cannot fail; leaves the store's job definitions unchanged for now.
void sync_job_definitions(AppStore& store);

}  // namespace zarvo
