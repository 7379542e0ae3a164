// Reading video provider answers: the task id, the status address, where
// the finished video is, the task's status word and error, a preview of the
// answer for error texts, and the status query's address.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "json/json_write.h"
// The task status, success, error message, preview and query URL readers.
#include "media_providers/video_task_status.h"

namespace zarvo {

std::optional<std::string> find_task_id(const Json& value);
std::optional<std::string> find_status_url(const Json& value);
std::optional<std::string> find_media_result_location(const Json& value);
std::optional<std::string> find_video_url_by_pointer(const Json& value);
// "data"'s first element, else "result", "output" or "predictions", else the answer.
const Json& provider_result_node(const Json& answer);
bool has_video_extension(std::string_view path);

}  // namespace zarvo
