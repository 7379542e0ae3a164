// Video generation from the command tool: one request naming its video
// project, storyboard, references, driving audio and first clip; the
// storyboard's length and sound inferred; the storyboard and references
// compiled into one execution prompt; then a wait for the video or a
// background job.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "tools/app_cli/cli_options.h"
#include "tools/app_cli/storyboard_beats.h"
#include "tools/executor/tool_host_context.h"

namespace zarvo {

Result<Json> app_cli_video_generate(const InteractiveToolContext& ctx, const ParsedCliOptions& options,
                                    const Json& payload);

// The trimmed, non-blank paths of the entries that equal the candidate or
// the locator or end with "/" and the locator, in entry order.
std::vector<std::string> match_video_project_paths(const std::vector<Json>& entries, std::string_view candidate,
                                                   std::string_view locator);

std::string default_reference_label(std::string_view mode, size_t index);

// An object result with "kind" and, given a path, "videoProjectPath" and
// "videoProjectId"; any other value unchanged.
Json decorate_generated_videos_result(Json result, const std::optional<std::string>& project_path);

// The five sections of the prompt sent to the video model for a request
// that holds its beats.
std::string video_execution_prompt(const Json& request, const std::vector<StoryboardBeat>& beats);

}  // namespace zarvo
