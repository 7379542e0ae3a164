// The official sign-in's runtime as start-up and the migration use it: moving
// the stored account data out of the settings, the account cache file, the
// runtime restored at start-up, the first-run model seed and the refresh of
// the built-in official model source. The migration and the cache writer
// are built (auth_migration.cpp, auth_cache_file.cpp); the runtime itself is
// not yet: the rest answer that it is not available and change nothing.
#pragma once

#include <filesystem>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// Moves a session kept in the settings into "auth-state.json" beside the
// store file, then scrubs it from the settings, and prints one line to the
// error output. No session: nothing happens. A failed write leaves the
// settings as they were and answers its error.
Status migrate_auth_state(const std::filesystem::path& store_path, Json& settings);
// Writes a sign-in cache record given as JSON (the AuthCacheRecord form) to
// "auth-state.json", creating the store file's folder when missing.
Status write_auth_cache(const std::filesystem::path& store_path, const Json& record);
// Restores the stored sign-in into the live settings (auth_state_restore.h),
// then fails with "official auth runtime not available": no runtime holds the
// snapshot yet. A restore failure answers its own error.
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
