// The status of the memory maintenance as the settings keep it, and the
// status of one that has not run yet.
#pragma once

#include <optional>

#include "json/json_write.h"

namespace zarvo {

// {"started": true, "running": false, "lockState": "owner", …}.
Json default_maintenance_status();
// The object stored as JSON text in "zarvo_memory_maintenance_status_json";
// none when missing, blank, unreadable or not an object.
std::optional<Json> parse_maintenance_status_setting(const Json& settings);

}  // namespace zarvo
