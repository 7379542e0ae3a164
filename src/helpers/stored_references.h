// File references and hash tags as records keep them in free text: stored
// path texts written on another machine or by the earlier desktop build,
// "file:" and "local-file:" URLs, percent escapes, and "#tags" in a text.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_write.h"

namespace zarvo {

// Every "%" with two hexadecimal digits becomes its byte; a lone "%" stays.
// When the decoded bytes are not UTF-8 the input is given back unchanged.
std::string percent_decode_text(std::string_view text);

// The file URL of an existing local file or folder that `value` (a JSON text
// a record of the workspace whose folder is `root` holds) names: the stored
// location itself, else the part after the base folder's name rebased onto
// the base folder, else the bare file name inside it. Each is a place inside
// the workspace (`record_path_inside`), looked at from "/" with no link
// followed: a location outside is never looked at, so only the rebasing
// steps are tried for it, as for a drive-letter path, a "//server" path or a
// file URL naming another host. None for anything else.
std::optional<std::string> resolve_local_path_reference(const std::filesystem::path& root,
                                                        const std::filesystem::path& base, const Json* value);

// The distinct hash tags of a text in order of first appearance: the first
// word after each "#" on its line, punctuation trimmed.
std::vector<std::string> extract_hashtags(std::string_view text);

}  // namespace zarvo
