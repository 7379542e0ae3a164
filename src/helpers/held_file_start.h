// The start of a file beneath a held folder, for a reader that keeps only so
// much of it (a prompt's section, a line of git's): opened with no link
// followed and without blocking, taken only when it is a regular file, and
// never read past what is kept, whatever size the file claims.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/result.h"
#include "helpers/held_folder.h"

namespace zarvo {

// The first `at_most` bytes of the regular file `inner` beneath `folder` (all
// of a shorter one); none when it or a folder on the way is missing. A link
// on the way or at the name is refused with `link_in_place_refusal`, a pipe,
// a device or a folder with "不是普通文件: <path>".
Result<std::optional<std::string>> read_held_file_start(const HeldFolder& folder, const std::filesystem::path& inner,
                                                        uint64_t at_most);

}  // namespace zarvo
