// The rich-post reflow after a content save. The page engine (content map,
// pagination, page plan and page files) is not built yet: the reflow checks
// that the folder is a post or article package and answers its state,
// writing no pages.
#pragma once

#include <filesystem>
#include <string_view>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

Result<Json> reflow_package_content(AppState* state, const std::filesystem::path& folder, std::string_view folder_name,
                                    std::string_view content);

}  // namespace zarvo
