// Reading and writing the text files of the workspace tools safely: a read
// loads only the prefix it can show, a write goes through a temporary file
// and a rename that no link swapped in later can redirect.
#pragma once

#include <filesystem>
#include <string>

#include "core/result.h"

namespace zarvo {

// At most `max_chars` characters of a UTF-8 file need at most 4 bytes each;
// reads at most 4 × (max_chars + 1) bytes, drops a character cut at the end,
// and fails on invalid UTF-8 in what it read.
Result<std::string> read_text_prefix(const std::filesystem::path& file, size_t max_chars);

// Writes `content` as `file` (created or replaced). The existing folder
// `file.parent_path()` must be the real folder the caller checked: it is
// opened without following a final link and compared again after opening.
Status write_file_replacing(const std::filesystem::path& file, const std::string& content);

}  // namespace zarvo
