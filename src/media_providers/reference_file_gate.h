// The gate a reference's local file passes before it is read or sent out:
// a regular file that the file confinement admits (the workspace, the
// window's file scope), or one of the files and folders the calling session
// attached.
#pragma once

#include <filesystem>
#include <vector>

#include "media_providers/reference_media.h"

namespace zarvo {

struct AppState;

// `attached` are real paths of the session's attachments (files or folders).
ReferenceFileGate workspace_file_gate(AppState& state, std::vector<std::filesystem::path> attached = {});

}  // namespace zarvo
