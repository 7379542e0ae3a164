// Moving the sign-in that older versions kept only in the settings into
// "auth-state.json", before the store is first saved.
#pragma once

#include <filesystem>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// Moves a session kept in the settings into "auth-state.json" beside the
// store file, then scrubs it from the settings, and prints one line to the
// error output. No session: nothing happens. A failed write leaves the
// settings as they were and answers its error.
Status migrate_auth_state(const std::filesystem::path& store_path, Json& settings);

}  // namespace zarvo
