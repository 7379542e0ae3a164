// Small readers the knowledge folder readers share: the first filled text of
// several keys, hash tags merged into tags, media references found locally or
// kept as web addresses, the lower-case host of a URL and millisecond times
// as RFC 3339 text.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_write.h"

namespace zarvo {

// The trimmed text of the first key whose string is not blank.
std::optional<std::string> first_nonempty_string_field(const Json& value, std::initializer_list<std::string_view> keys);
// Appends the text's hash tags that the list does not hold yet.
void merge_hashtags_into_tags(std::vector<std::string>& tags, std::string_view text);
// A local file the value names (relative to the item folder; a place inside
// the workspace whose folder is `root`, `resolve_local_path_reference`) as its
// file URL, else the trimmed value when it starts with "http://", "https://",
// "data:" or "blob:".
std::optional<std::string> resolve_media_reference(const std::filesystem::path& root,
                                                   const std::filesystem::path& item_dir, const Json* value);
// The host of a URL text in lower case; none for no URL or no host.
std::optional<std::string> url_host_lowercase(std::string_view text);
// A millisecond count (number or text) as RFC 3339; empty for anything else.
std::string json_millis_to_rfc3339(const Json* value);

}  // namespace zarvo
