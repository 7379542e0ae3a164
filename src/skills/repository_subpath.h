// The lexical check that keeps a requested skill path inside a fetched
// repository before the installer reads from it.
#pragma once

#include <filesystem>
#include <string_view>

#include "core/result.h"

namespace zarvo {

// `root` with the components of `relative` appended. Both "/" and "\" separate
// components (a request may come from any platform), repeated and trailing
// separators count as one, and "." is skipped. A ".." anywhere, a leading
// separator or a drive prefix ("C:x") is refused (ErrorKind::Refused) with
// "repository path escapes root: " and `relative` unchanged. Nothing is read
// from disk: a link inside the repository may still lead out, so the caller
// compares real paths before reading.
Result<std::filesystem::path> resolve_repository_subpath(const std::filesystem::path& root, std::string_view relative);

}  // namespace zarvo
