// What the manuscript channels share: the refusal answer, renames that
// never replace an entry, new files claimed exclusively, and manuscript texts
// read with a size cap. Payload texts are read with json_non_empty_string.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

inline constexpr uint64_t kMaxManuscriptReadBytes = uint64_t{64} << 20;

// {"success": false, "error": text}
Json manuscript_refusal(std::string_view text);
// Moves `from` to `to` only when nothing is at `to` (the file system checks).
Status rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);
// A regular file's UTF-8 text, at most 64 MiB.
Result<std::string> read_manuscript_text(const std::filesystem::path& path);
// Whether anything (a dangling link included) is at `path`.
bool entry_present(const std::filesystem::path& path);
// Creates `path` as a new, empty file; fails when anything is there.
Status claim_new_file_at(const std::filesystem::path& path);

}  // namespace zarvo
