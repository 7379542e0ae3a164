// The memory maintenance status file, "maintenance-status.json" in the
// memory folder, and the pending count a status carries.
#pragma once

#include <optional>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

// The file's object; none when the file is missing, unreadable, not JSON or
// not an object. Fails only when the memory folder cannot be located.
Result<std::optional<Json>> read_maintenance_status(AppState& state);

// Replaces the file whole with the status (two-space pretty layout).
Status write_maintenance_status(AppState& state, const Json& status);

// The file as it was: `before` written again, or the file removed when
// there was none.
Status put_back_maintenance_status(AppState& state, const std::optional<Json>& before);

}  // namespace zarvo
