// The changes of the subject library: subjects created, updated and deleted,
// categories created, renamed and deleted. Each reloads the store's copy from
// the catalog files, reads its payload, checks it against a snapshot, writes
// both catalog files and replaces the copy, under the library lock. A refusal
// is the answer {"success": false, "error": …}; a failure is an error.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

Result<Json> create_subject(AppState& state, const Json& payload);
Result<Json> update_subject(AppState& state, const Json& payload);
Result<Json> delete_subject(AppState& state, const Json& payload);

Result<Json> create_subject_category(AppState& state, const Json& payload);
Result<Json> update_subject_category(AppState& state, const Json& payload);
Result<Json> delete_subject_category(AppState& state, const Json& payload);

}  // namespace zarvo
