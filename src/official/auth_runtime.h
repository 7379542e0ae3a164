// The official sign-in's runtime as start-up and the migration use it: moving
// the stored account data out of the settings, the account cache file, the
// runtime restored at start-up, the first-run model seed and the refresh of
// the built-in official model source. The auth runtime is not built yet:
// each answers that it is not available and changes nothing.
#pragma once

#include <filesystem>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// Fails with "official auth runtime not available"; the settings stay.
Status migrate_auth_state(const std::filesystem::path& store_path, Json& settings);
// Fails with "official auth runtime not available"; nothing is written.
Status write_auth_cache(const std::filesystem::path& store_path, const Json& record);
// The auth state snapshot; fails with "official auth runtime not available".
Result<Json> init_auth_runtime(AppState& state);
// Whether the official data are due for a refresh: never, while no runtime
// keeps the time of the last one.
bool official_refresh_due(AppState& state);
// Whether seeding the official defaults into the settings changed them;
// fails with "official auth runtime not available".
Result<bool> seed_official_ai_defaults(Json& settings, const Json& default_models, const Json& models);
// Whether the built-in official source was rebuilt from the cached model
// list: never, while the runtime that owns that source is missing.
bool refresh_official_source_from_cache(Json& settings);

}  // namespace zarvo
