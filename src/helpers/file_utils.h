// The shared reads and writes of the workspace's small text and JSON files:
// folders created on demand, JSON read with a fallback instead of an error,
// package-relative paths confined to their folder. Members of JSON objects
// are read with helpers/json_members.h.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "helpers/held_folder.h"
#include "json/json_write.h"
#include "records/record.h"

namespace zarvo {

// Creates the folder with its missing parents (an existing one counts).
Result<std::filesystem::path> ensure_dir(const std::filesystem::path& dir);
// The same for the folder that holds `path` (nothing when it has none).
Status ensure_parent_dir(const std::filesystem::path& path);
// Replaces the file whole (temporary file, fsync, rename), so an interrupted
// write never leaves a half-written file behind.
Status write_text_file(const std::filesystem::path& path, std::string_view text);
// The JSON file form: two-space pretty layout, no final line feed.
Status save_json_file(const std::filesystem::path& path, const Json& value);
template <RecordKind R>
Status save_json_file(const std::filesystem::path& path, const R& record) {
  return write_text_file(path, record_text(record));
}
Json read_json_or_default(const std::filesystem::path& path, Json fallback);
// "a/b.md" style paths strictly inside a folder, or none.
std::optional<std::string> safe_relative_path(std::string_view text);
std::optional<std::string> read_relative_text_file(const std::filesystem::path& root, std::string_view relative);
Json read_relative_json_or_default(const std::filesystem::path& root, std::string_view relative, Json fallback);
// "Invalid package entry" for an entry that is not a safe relative path.
Status write_package_entry(const std::filesystem::path& folder, std::string_view entry, std::string_view text);
Status write_package_json_entry(const std::filesystem::path& folder, std::string_view entry, const Json& value);
// The same beneath a package folder held open: the folders on the way made
// and opened with no link followed (a link there refused with the reason),
// the entry replaced through a temporary beside it, never written through.
Status write_package_file(const HeldFolder& folder, std::string_view entry, std::string_view text);
Status write_package_json_file(const HeldFolder& folder, std::string_view entry, const Json& value);

// A new, empty file in `dir`, created exclusively under the first free name
// of `name_of(0)`, `name_of(1)`, … (at most 1,000 tries), so a name taken by
// another writer in the same moment is never written over.
Result<std::filesystem::path> claim_new_file(const std::filesystem::path& dir,
                                             const std::function<std::string(int attempt)>& name_of);

// `bytes` as a new file in `dir`: the name claimed as claim_new_file does,
// the bytes put in through a temporary file and a rename, and the claimed
// file removed again when that write fails. Nothing is ever written over.
Result<std::filesystem::path> write_new_file(const std::filesystem::path& dir,
                                             const std::function<std::string(int attempt)>& name_of,
                                             std::string_view bytes);

// The whole file as text; none when it cannot be read, is no regular file
// (a pipe is never waited on) or is not UTF-8.
std::optional<std::string> read_utf8_file(const std::filesystem::path& path);

}  // namespace zarvo
