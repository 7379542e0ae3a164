// The two progress marks of a video job: submitted to its provider (polled
// from now on), and ready for download (the download task takes it).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

Status mark_video_submitted(AppState& state, std::string_view job_id, std::string_view task_id,
                            const std::optional<std::string>& status_url, const Json& response);
Status mark_video_ready_for_download(AppState& state, std::string_view job_id, const Json& response,
                                     const std::optional<std::string>& inline_base64,
                                     const std::optional<std::string>& download_url);

}  // namespace zarvo
