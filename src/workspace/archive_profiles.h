// The content archive profiles as the channels list, create, update and delete
// them. A profile's samples go with it when it is deleted.
#pragma once

#include <string>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"
#include "records/archive_records.h"

namespace zarvo {

// Every profile, the latest `updatedAt` first (equal times in list order).
Result<Json> list_archive_profiles(const AppState& state);
// Always adds a profile: "未命名档案" when the payload names none.
Result<ArchiveProfileRecord> create_archive_profile(AppState& state, const Json& payload);
// The payload carries the whole profile: a text it lacks becomes null and a
// missing `toneTags` array empties the tags; only the name is kept when absent.
// {"success": true, "profile": ...} or {"success": false, "error": "档案不存在"}.
Result<Json> update_archive_profile(AppState& state, const std::string& id, const Json& payload);
// Removes every profile with this id and every sample filed under it.
Result<Json> delete_archive_profile(AppState& state, const std::string& id);

}  // namespace zarvo
