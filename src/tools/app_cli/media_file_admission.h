// Which local files the model may have read or uploaded for a media command:
// only files whose real path the file confinement admits (the workspace, the
// window's scope; never the store or key files), lies in one of the chat
// attachment folders or is a file the person chose as an attachment. Web and
// data addresses are no local files and pass to their owners.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/result.h"

namespace zarvo {

struct AppState;

// "http://", "https://" or "data:" at the start.
bool is_remote_media_reference(std::string_view reference);

// The real path of an admitted local reference (a relative one is read
// against the workspace root); an error otherwise. A missing file is admitted
// when its path is.
Result<std::filesystem::path> admit_local_media_file(AppState& state, std::string_view reference);

// The references of a generation request: each local one admitted, else the
// refusal "reference file is outside the workspace: " and the reference.
Result<std::monostate> admit_generation_references(AppState& state, const std::vector<std::string>& references);

}  // namespace zarvo
