// The memory maintenance status file, "maintenance-status.json" in the
// memory folder, and the pending count a status carries.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

// The file's object; none when the file is missing, unreadable, not JSON or
// not an object. Fails only when the memory folder cannot be located.
Result<std::optional<Json>> read_maintenance_status(AppState& state);

// Replaces the file whole with the status (two-space pretty layout).
Status write_maintenance_status(AppState& state, const Json& status);

// The file as it stands, kept under a name of its own beside it (a second
// link to it: no room taken) until `drop_kept_maintenance_status`, so that
// putting it back after it was written again is a rename, which a full disk
// does not refuse. `tag` tells changes under way apart. None when there is
// no file, or no second link can be made (the file is then written again).
std::optional<std::filesystem::path> keep_maintenance_status(AppState& state, const std::string& tag);
void drop_kept_maintenance_status(const std::optional<std::filesystem::path>& kept);
// Removes from a memory folder the kept links no running change holds: those
// of a process killed during a change, and those of earlier builds, whose
// names carry no pid (see `remove_stale_staging`). For start-up, off its
// path; answers how many went.
size_t remove_stale_kept_maintenance_status(const std::filesystem::path& memory_folder);

// The file as it was: the kept link renamed back when there is one, else
// `before` written again, or the file removed when there was none.
Status put_back_maintenance_status(AppState& state, const std::optional<Json>& before,
                                   const std::optional<std::filesystem::path>& kept = std::nullopt);

}  // namespace zarvo
