// Pure text utilities over relative paths, file names, file URLs, Markdown
// front matter and JSON inside a model's free-text answer. None touches the
// file system and none fails.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/json_write.h"

namespace zarvo {

std::string escape_html(std::string_view text);
// Backslashes to "/", empty and "." parts dropped ("..": kept).
std::string to_forward_slashes(std::string_view path);
// Only backslashes to "/"; every part kept as written.
std::string backslashes_to_slashes(std::string_view path);
// Every trailing ".md" taken off ("a.md.md" is "a").
std::string without_md_suffixes(std::string_view path);
std::string join_relative_paths(std::string_view left, std::string_view right);
// A flat key: "/" and "." become "-"; the empty path is "root".
std::string path_to_slug(std::string_view path);
// One safe path component of at most 120 characters, never empty, cut on a
// character boundary to at most kMaxFileNameBytes (255) less `room` bytes:
// a caller that adds a prefix or suffix to the name ("knowledge-", "-2",
// ".json") passes their length, so the final name still fits a Linux name.
std::string sanitize_file_name(std::string_view text, size_t room = 0);
// "file://" URL of an absolute path (percent-encoded), or none.
std::optional<std::string> file_url_from_path(std::string_view path);
// A file URL text for any path text.
std::string path_to_file_url(std::string_view path);
// The file name without its last extension, or "Untitled".
std::string file_title_or_untitled(std::string_view path);
// The last component of a "/"-separated path without its last extension
// ("a.b.c" -> "a.b", ".env" and ".." whole); empty when there is no file
// name or it is not valid UTF-8.
std::string path_file_stem_text(std::string_view path);
// "- <item>\n" per item, or "- <placeholder>\n" for an empty list; nothing
// is escaped.
std::string format_list_or_placeholder(const std::vector<std::string>& items, std::string_view placeholder);
std::string ensure_markdown_file_name(std::string_view name);
std::optional<Json> extract_json_from_text(std::string_view text);

// (front-matter block with its delimiter lines, body), or none.
std::optional<std::pair<std::string, std::string>> parse_front_matter(std::string_view text);
std::optional<std::string> front_matter_block(std::string_view text);
std::string markdown_body(std::string_view text);
std::string join_front_matter(std::string_view body, const std::optional<std::string>& block);

// Parses exactly one JSON value (white space around it allowed) with the
// system's JSON reader: none for anything else, for a leading byte-order mark
// and for more nested arrays and objects than the reader's budget allows.
std::optional<Json> parse_json_value(std::string_view text);

}  // namespace zarvo
