// Small helpers the media runtime's tasks share: the workspace root and
// media folder together, numbers and integers read under several key
// spellings, and one line of an ffmpeg concat list.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app_state/app_state.h"
#include "json/json_write.h"

namespace zarvo {

std::optional<std::pair<std::filesystem::path, std::filesystem::path>> media_storage_dirs(AppState& state);

// The first key holding a number, or a text parsing as one after trimming.
std::optional<double> first_number_field(const Json& value, const std::vector<std::string_view>& keys);
// The first key holding a signed 64-bit integer, or decimal text with an
// optional sign.
std::optional<int64_t> first_integer_field(const Json& value, const std::vector<std::string_view>& keys);

// "file '<path escaped>'\n".
std::string concat_list_entry(const std::filesystem::path& path);

// A request text member: a JSON string, trimmed, none when blank.
std::optional<std::string> request_text(const Json& request, std::string_view key);
std::optional<std::string> first_request_text(const Json& request, std::initializer_list<std::string_view> keys);

}  // namespace zarvo
