// Pinning the workspace base folder: the folder in effect (the setting, else
// the default "~/.zarvo") is written into "workspace_dir", so the choice
// stays the same when the default changes.
#pragma once

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// Creates a base folder that is not the default one (with its parents; the
// I/O error's text on failure), then sets "workspace_dir" to the base
// folder's path, as one text however the setting spelled it
// (`workspace_setting_text`); settings that are no object become an empty
// object first. A relative setting (an earlier version stored one, taken
// from the folder it was started in) is looked for once, in the folder this
// start runs in and then in the home folder, and the folder found is pinned;
// where neither holds it, the default base is pinned and the answer is the
// refusal's reason.
Status ensure_workspace_compatibility(Json& settings);

}  // namespace zarvo
