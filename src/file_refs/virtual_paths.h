// Mapping file references onto local paths: virtual resource paths
// ("workspace://notes/a.md") onto the active workspace's folders, and asset
// URLs, file URLs and plain paths onto the path they name.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/result.h"

namespace zarvo {

struct AppState;

// The answer to a reference that names no path: blank, or holding a NUL byte
// (as written or percent-encoded), which no path can hold.
inline constexpr const char* kInvalidPathText = "无效路径";

// None: not a virtual path (the caller tries other readings). Otherwise the
// root folder (created by its lookup) joined with the safe relative part, or
// the lookup's error, or "虚拟路径不安全", or kInvalidPathText for a NUL byte.
// Existence is not tested.
std::optional<Result<std::filesystem::path>> resolve_virtual_path(AppState& state, std::string_view text);

// The local path an asset URL, file URL or path names, with a second,
// percent-decoded try for an encoded absolute path that does not exist as
// written; none for blank text and for a NUL byte in the text or the path.
std::optional<std::filesystem::path> asset_reference_path(std::string_view text);

// Drive-letter ("C:\x") and network-share ("\\host\x", "//host/x") forms keep
// their kind labels but name no file of this machine: Linux would read
// "//host/x" as "/host/x" and "C:\x" as a name in the current folder.
bool names_no_local_file(const std::filesystem::path& path);

}  // namespace zarvo
