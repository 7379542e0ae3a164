// The official auth runtime's answers while it is not built.
#include "official/auth_runtime.h"

namespace zarvo {

namespace {

Error auth_runtime_not_available() { return Error{"official auth runtime not available"}; }

}  // namespace

Status migrate_auth_state(const std::filesystem::path&, Json&) { return auth_runtime_not_available(); }

Status write_auth_cache(const std::filesystem::path&, const Json&) { return auth_runtime_not_available(); }

Result<Json> init_auth_runtime(AppState&) { return auth_runtime_not_available(); }

bool official_refresh_due(AppState&) { return false; }

Result<bool> seed_official_ai_defaults(Json&, const Json&, const Json&) { return auth_runtime_not_available(); }

bool refresh_official_source_from_cache(Json&) { return false; }

}  // namespace zarvo
