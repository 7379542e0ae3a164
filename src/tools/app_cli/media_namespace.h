// The command tool's media namespace: the media library's assets, edits and
// transcriptions of media files, generation jobs, and the VideoRetalk job
// (a video driven by an input video and an input audio track).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "tools/executor/tool_host_context.h"

namespace zarvo {

Result<Json> app_cli_media_domain(const InteractiveToolContext& ctx, const std::vector<std::string>& words,
                                  const Json& payload);

// A tool update with the trimmed text, for a call with a tool call id and a
// text that is not blank.
void report_workflow_progress(const InteractiveToolContext& ctx, std::string_view text);

}  // namespace zarvo
