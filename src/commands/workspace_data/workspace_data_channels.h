// The bodies of the work item, content archive and YouTube note channels. Each
// takes its values out of the payload and calls one workspace operation.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

Result<Json> work_get(AppState& state, const Json& payload);
Result<Json> work_list(AppState& state, const Json& payload);
Result<Json> work_ready(AppState& state, const Json& payload);
Result<Json> work_update(AppState& state, const Json& payload);

Result<Json> archives_list(AppState& state, const Json& payload);
Result<Json> archives_create(AppState& state, const Json& payload);
Result<Json> archives_update(AppState& state, const Json& payload);
Result<Json> archives_delete(AppState& state, const Json& payload);
Result<Json> archives_samples_list(AppState& state, const Json& payload);
Result<Json> archives_samples_create(AppState& state, const Json& payload);
Result<Json> archives_samples_update(AppState& state, const Json& payload);
Result<Json> archives_samples_delete(AppState& state, const Json& payload);

Result<Json> youtube_save_note(AppState& state, const Json& payload);

}  // namespace zarvo
