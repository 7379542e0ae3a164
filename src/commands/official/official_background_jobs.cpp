// The official account's background jobs, answering "not available" until
// the refresh, bootstrap and pricing requests are built.
#include "commands/official/official_background_jobs.h"

#include "core/error_output.h"

namespace zarvo {

namespace {

Error jobs_not_available() { return Error{"official data refresh not available"}; }

}  // namespace

Result<Json> refresh_official_cached_data(AppState&) { return jobs_not_available(); }

Result<Json> fetch_official_points(AppState&, Json&, std::optional<uint64_t>) { return jobs_not_available(); }

Result<std::optional<Json>> read_stored_auth_session(const AppState&) { return jobs_not_available(); }

void run_official_background_refresh(AppState&) {}

bool start_official_refresh_task(AppState&) { return false; }

Result<Json> bootstrap_official_auth(AppState&, std::string_view) { return jobs_not_available(); }

Result<Json> refresh_official_pricing(AppState&) { return jobs_not_available(); }

void official_auth_bootstrap_task(AppState&) {}

void official_pricing_startup_task(AppState&) {}

}  // namespace zarvo
