// The text-only side of file references: the kind label a reference gets in
// log records, the bounded forms of long texts and paths for those records,
// the scheme of a virtual path and its safe relative part, and the lowered
// extension that picks preview kinds and MIME types. Nothing here touches
// the disk.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace zarvo {

// One of "empty", "file-url", "local-file-url", "zarvo-asset-url", "media-url",
// "cover-url", "manuscripts-url", "windows-absolute", "windows-unc",
// "posix-absolute", "backslash-path", "relative-or-token".
std::string_view classify_file_reference(std::string_view reference);

// At most 360 characters: the text; longer: its first 160 characters, "..."
// and its last 160 characters.
std::string shorten_for_log(std::string_view text);
// The same on a path's display text (bytes that are not UTF-8 become U+FFFD).
std::string shorten_path_for_log(const std::filesystem::path& path);

// The scheme before the first "://" (ASCII-lowered) and the text after it.
std::optional<std::pair<std::string, std::string>> split_scheme(std::string_view text);

// The rest of a virtual path as a safe relative path ("" names the root), or
// none when it could leave the root (a ".." part, a drive, a network root).
std::optional<std::string> normalize_virtual_relative_path(std::string_view rest);

// The trimmed, ASCII-lowered extension of the last path component ("/" and
// "\" both separate); none for ".bashrc", "notes", "a. ".
std::optional<std::string> file_extension_lower(std::string_view path_text);

}  // namespace zarvo
