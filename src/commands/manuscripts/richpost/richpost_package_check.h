// The checks the rich-post channels begin with: the package folder opened
// beneath the manuscripts root with no link followed, and (where asked) a
// package of kind "post"; and the package's name.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app_state/app_state.h"
#include "app_state/package_folder.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct RichpostPackageCheck {
  // The package's path by name: its name, the locks and the answers.
  std::filesystem::path folder;
  // The package folder opened beneath the manuscripts root (none when
  // refused): its files are read and written through `package.opened`.
  PackageFolder package;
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
