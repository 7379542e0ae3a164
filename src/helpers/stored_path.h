// The one place a stored path text passes before it is used as a local path.
#pragma once

#include <filesystem>
#include <string_view>

namespace zarvo {

// The local path to use for a stored path text: the text itself as a path,
// whether or not it exists. Never fails.
std::filesystem::path resolve_stored_path(std::string_view stored);

}  // namespace zarvo
