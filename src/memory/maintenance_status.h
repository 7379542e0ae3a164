// The status of the memory maintenance as the settings keep it, and the
// status of one that has not run yet.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/json_write.h"

namespace zarvo {

// {"started": true, "running": false, "lockState": "owner", …}.
Json default_maintenance_status();
// The object stored as JSON text in "zarvo_memory_maintenance_status_json";
// none when missing, blank, unreadable or not an object.
std::optional<Json> parse_maintenance_status_setting(const Json& settings);

// `pendingMutations` when it is a JSON integer within the signed 64-bit
// range; 0 for no status, no key, a float, a text or a larger number.
int64_t maintenance_pending_count(const std::optional<Json>& status);

// The status after one more added memory: the count plus one, due in 15
// minutes from a count of 5, else in 90; the carried keys copied.
Json pending_mutation_status(const Json& previous, int64_t now, const std::string& reason);

// The status after a completed chat turn: due in 20 minutes after a reply of
// at most 1,200 characters, else in 5; reason "query-after".
Json maintenance_scan_status(const Json& previous, int64_t clock_at_start, int64_t now, const std::string& reply);

}  // namespace zarvo
