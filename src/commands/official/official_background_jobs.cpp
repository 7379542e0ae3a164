// The official account's background jobs while the service is not built.
#include "commands/official/official_background_jobs.h"

namespace zarvo {

namespace {

Error account_service_not_available() { return Error{"official account service not available"}; }

}  // namespace

Status official_auth_bootstrap_task(AppState&) { return account_service_not_available(); }

Status refresh_official_pricing(AppState&) { return account_service_not_available(); }

Status start_official_background_refresh(AppState&) { return account_service_not_available(); }

}  // namespace zarvo
