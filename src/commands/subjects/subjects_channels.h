// The "subjects:" channel bodies: listing, finding and searching the visible
// subjects and categories (each read first refreshes the store's copy from the
// catalog files, dropping a failure), and the six library changes.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

Result<Json> subjects_list(AppState& state, const Json& payload);
Result<Json> subjects_get(AppState& state, const Json& payload);
Result<Json> subjects_search(AppState& state, const Json& payload);
Result<Json> subjects_create(AppState& state, const Json& payload);
Result<Json> subjects_update(AppState& state, const Json& payload);
Result<Json> subjects_delete(AppState& state, const Json& payload);
Result<Json> subjects_categories_list(AppState& state, const Json& payload);
Result<Json> subjects_categories_create(AppState& state, const Json& payload);
Result<Json> subjects_categories_update(AppState& state, const Json& payload);
Result<Json> subjects_categories_delete(AppState& state, const Json& payload);

}  // namespace zarvo
