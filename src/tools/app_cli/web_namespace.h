// The web namespace of the command tool: a public page fetched with the
// payload's URL and settings (no options are read); web search is not
// offered.
#pragma once

#include <string>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

inline constexpr const char* kWebSearchUnavailable =
    "web search is not available; provide a URL and use Read(path=\"https://...\")";

Result<Json> app_cli_web_domain(const std::vector<std::string>& words, const Json& payload);

}  // namespace zarvo
