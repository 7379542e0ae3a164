// Which memory maintenance status a status update builds on: the one read
// from the status file, else the one the settings keep, else the default.
#pragma once

#include <optional>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

// Takes the store lock for the whole choice; a broken lock is an error even
// when a status was given.
Result<Json> current_maintenance_status(AppState& state, const std::optional<Json>& given_status);

}  // namespace zarvo
