// Turning the URLs the web view uses for local files back into paths.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace zarvo {

// "zarvo-asset://asset/…", "local-file://…" and "file://…" give their
// percent-decoded path; other non-blank text is taken as a path; blank text
// gives none. The file system is not consulted.
std::optional<std::filesystem::path> asset_url_to_local_path(std::string_view text);

}  // namespace zarvo
