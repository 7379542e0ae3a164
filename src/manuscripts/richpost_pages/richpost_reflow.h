// The rich-post reflow: a post package's Markdown (the given text, else its
// entry file) is cut into blocks stored as "content-map.json" (ids carried
// over from the previous map), paginated afresh and written as the page plan
// with its page files. An article package only reads its state back.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// The package folder's name without its last dot and what follows ("travel"
// of "travel.notes"); a name that only begins with a dot stays whole.
std::string package_title_stem(std::string_view folder_name);

Result<Json> reflow_package_content(AppState* state, const std::filesystem::path& folder, std::string_view folder_name,
                                    std::optional<std::string_view> content);

}  // namespace zarvo
