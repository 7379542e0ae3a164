// The bodies of the "file:" channels: save a copy, save or download several
// files as one archive, download into the download folder, copy an image to
// the clipboard, show a file in its folder, preview a reference and
// materialise workflow images. Every source is a file reference resolved and
// confined by file_refs.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

Result<Json> file_save_as(AppState& state, const Json& payload);
Result<Json> file_save_zip(AppState& state, const Json& payload);
Result<Json> file_download_assets(AppState& state, const Json& payload);
Result<Json> file_copy_image(AppState& state, const Json& payload);
Result<Json> file_show_in_folder(AppState& state, const Json& payload);
Result<Json> file_preview_resolve(AppState& state, const Json& payload);
Result<Json> file_workflow_assets_materialize(AppState& state, const Json& payload);

}  // namespace zarvo
