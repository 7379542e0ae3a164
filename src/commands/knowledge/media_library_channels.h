// The media library's channels: list (newest first, video thumbnails made on
// the way), open, update, delete, bind to a manuscript, open the folder and
// import files chosen in the system's dialog. Every write first reloads the
// active space's list, so a list not yet loaded never rewrites the catalog
// without its earlier entries.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

Result<Json> media_list(AppState& state, const Json& payload);
Result<Json> media_open(AppState& state, const Json& payload);
Result<Json> media_update(AppState& state, const Json& payload);
Result<Json> media_delete(AppState& state, const Json& payload);
Result<Json> media_bind(AppState& state, const Json& payload);
Result<Json> media_open_root(AppState& state, const Json& payload);
Result<Json> media_import_files(AppState& state, const Json& payload);

}  // namespace zarvo
