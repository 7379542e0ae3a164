// Reading the text files of the workspace tools: a read loads only the
// prefix it can show (their writes go beneath the held workspace root).
#pragma once

#include <filesystem>
#include <string>

#include "core/result.h"
#include "helpers/held_folder.h"

namespace zarvo {

// At most `max_chars` characters of a UTF-8 file need at most 4 bytes each;
// reads at most 4 × (max_chars + 1) bytes of the regular file `name` beneath
// `folder` (opened without blocking, no link followed), drops a character
// cut at the end, and fails on invalid UTF-8 in what it read.
Result<std::string> read_text_prefix(const HeldFolder& folder, const std::string& name, size_t max_chars);

}  // namespace zarvo
