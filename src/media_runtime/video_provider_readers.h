// Reading video provider answers: the task id, the status address, where
// the finished video is, the task's status word and error, a preview of the
// answer for error texts, and the status query's address.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "json/json_write.h"

namespace zarvo {

std::optional<std::string> find_task_id(const Json& value);
std::optional<std::string> find_status_url(const Json& value);
std::optional<std::string> find_media_result_location(const Json& value);
std::optional<std::string> find_video_url_by_pointer(const Json& value);
// "data"'s first element, else "result", "output" or "predictions", else the answer.
const Json& provider_result_node(const Json& answer);
std::string provider_task_status(const Json& answer);
bool is_task_status_success(std::string_view status);
std::optional<std::string> provider_error_message(const Json& answer);
std::string provider_response_preview(const Json& answer);
std::string task_query_url(std::string_view endpoint, std::string_view task_id,
                           const std::optional<std::string>& status_url);
bool has_video_extension(std::string_view path);

}  // namespace zarvo
