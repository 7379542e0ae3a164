// The local files a generation job of a caller outside the app names (its
// reference pictures, its driving audio, its first clip): each is taken only
// inside the workspace, opened once, and its bytes, read from the file
// opened, go into the job as a data address (as the job itself would send
// them to the provider); a name of the workspace that later leads elsewhere
// is never read.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// The payload with every local file it names replaced by its bytes (at most
// 64 MiB a file), or the refusal of the first file outside the workspace (its path and why,
// in the window's words). A member names a file when it is a text (or a list
// of texts, or an object's "path", "url" or "source") under a key that ends
// in path, file, image(s), audio, clip, video or url(s), or any text that is
// an absolute path or a "file://" or "zarvo-asset://" address; addresses on
// the web and data addresses are not local and stay.
Result<Json> inline_outside_job_inputs(AppState& state, const Json& payload);

}  // namespace zarvo
