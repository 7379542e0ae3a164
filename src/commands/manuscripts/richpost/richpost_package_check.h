// The checks the rich-post channels begin with: the package path resolved
// inside the manuscripts root, an existing folder, and (where asked) a
// package of kind "post"; and the package's name.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct RichpostPackageCheck {
  std::filesystem::path folder;
  // The done answer {"success": false, "error": …} when the request is refused.
  std::optional<Json> refusal;
};

// `wrong_kind_text` answers a folder that is no post package; empty checks
// no kind. A path outside the root fails with the resolver's text.
Result<RichpostPackageCheck> check_richpost_package(AppState& state, std::string_view path_text,
                                                    std::string_view wrong_kind_text);

// The folder's last component when it is valid UTF-8.
std::optional<std::string> richpost_package_utf8_name(const std::filesystem::path& folder);
// That name, else "Untitled".
std::string richpost_package_name(const std::filesystem::path& folder);

}  // namespace zarvo
