// The command tool's image and video namespaces: generation, the image
// history of the media library, the configured image provider summarised
// without its keys, and the analysis of a local video.
#pragma once

#include <string>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "tools/executor/tool_host_context.h"

namespace zarvo {

Result<Json> app_cli_image_domain(const InteractiveToolContext& ctx, const std::vector<std::string>& words,
                                  const Json& payload);
Result<Json> app_cli_image_history_list(const InteractiveToolContext& ctx);
Result<Json> app_cli_image_history_get(const InteractiveToolContext& ctx, const std::string& id);

// Ten entries of the settings: the key flags, never the keys.
Json image_provider_summary(const Json& settings);

Result<Json> app_cli_video_domain(const InteractiveToolContext& ctx, const std::vector<std::string>& words,
                                  const Json& payload);

}  // namespace zarvo
