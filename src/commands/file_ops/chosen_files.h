// A file the person chose in the window with a form's file chooser, kept in
// the workspace folder its form reads from (reference pictures, voice
// samples), so that a file from anywhere on the machine can be used. A name
// already there gets "-1", "-2", … before its extension; nothing is written
// over.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// "file:keep-chosen": {"purpose": "reference-image" | "voice-sample",
// "fileName", "dataBase64"} → {"success", "path", "relativePath",
// "fileName"}.
Result<Json> file_keep_chosen(AppState& state, const Json& payload);

}  // namespace zarvo
