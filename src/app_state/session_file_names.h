// How a session's files are named in the data folder, and the small text
// helpers the session files share: the one-line summary of a message list,
// the compaction of a text to a number of characters and the ordering of
// millisecond time-stamp texts.
#pragma once

#include <compare>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// The first `digits` hex digits of the SHA-256 of `text` (64 for all of it).
std::string sha256_hex_prefix(std::string_view text, size_t digits);

// The file name (without extension) of a session's files: the sanitised id;
// when sanitising changed the id, "-" and the first 12 hex digits of the id's
// SHA-256 follow, so two ids that sanitise alike never share a file. At most
// 200 bytes, cut on a character boundary.
std::string session_file_stem(std::string_view session_id);

// The path of a session's file in `dir` with extension `ext` (no dot). When
// that file does not exist, a file left under an earlier name (the slug of
// the id, or its plain sanitised name) is renamed to it when the file there
// names this session (`file_names_session`). Fails only when such a rename
// fails.
Result<std::filesystem::path> session_runtime_file_path(const std::filesystem::path& dir, std::string_view session_id,
                                                        std::string_view ext);
// The slug-named path of the earliest scheme (no check, no rename).
std::filesystem::path legacy_session_runtime_file_path(const std::filesystem::path& dir, std::string_view session_id,
                                                       std::string_view ext);

// True when the file at `path` belongs to `session_id`: a JSON object with
// "sessionId"/"session_id" (or a "session" line's "id") naming it, read from
// the whole file or from its first line.
bool file_names_session(const std::filesystem::path& path, std::string_view session_id);

// The content of the first message whose "role" is "user", compacted to 80
// characters; empty when that content is not a text or there is none.
std::string first_user_message_summary(const std::vector<Json>& messages);

// White-space runs collapsed to one space and the ends trimmed; longer than
// `max_chars` characters gives the first max_chars - 1 and "…".
std::string compact_text(std::string_view text, size_t max_chars);

// Two decimal millisecond texts compared as signed 64-bit numbers when both
// parse, otherwise byte by byte.
std::strong_ordering compare_numeric_text(std::string_view a, std::string_view b);

}  // namespace zarvo
