// The digest of a file the app made in a folder it holds, read through that
// folder with no link followed.
#pragma once

#include <filesystem>
#include <string>

#include "core/result.h"
#include "helpers/held_folder.h"

namespace zarvo {

// The SHA-256 (64 lower-case hex digits) of the regular file `inner` beneath
// `folder`, opened without blocking and judged by fstat; a link, a pipe or a
// missing file is an error, never followed. The digest is remembered by the
// file's version (`helpers/file_digest_cache.h`), so an unchanged file is
// read once.
Result<std::string> sha256_held_file_hex(const HeldFolder& folder, const std::filesystem::path& inner);

// The same of the file at the real path `real`: every part of it opened from
// "/" with no link followed (`HeldFolder::open_real`).
Result<std::string> sha256_real_file_hex(const std::filesystem::path& real);

}  // namespace zarvo
