// What providers answer about asynchronous video tasks: the URL that queries
// a task, its status (and where it was found), whether that status means
// success, the provider's error message, a short preview of an answer, and
// whether an address is the official service's API.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "json/json_write.h"

namespace zarvo {

// The status URL when given; else the base + "/" + id after "/tasks", the
// base itself when it holds "/tasks/", else base + "/tasks/" + id.
std::string task_query_url(std::string_view base_url, std::string_view task_id,
                           const std::optional<std::string>& status_url);
// The first present status place decides: its text trimmed and lower-cased,
// "" for another type or none.
std::string provider_task_status(const Json& answer);
// The first place with a non-blank text, with its dotted name.
std::optional<std::pair<std::string, std::string>> provider_task_status_with_source(const Json& answer);
bool is_task_status_success(std::string_view status);
std::optional<std::string> provider_error_message(const Json& answer);
// The answer's text (or compact JSON) trimmed; "<empty>"; 400 characters and "...".
std::string provider_response_preview(const Json& answer);
// An official service host and "/v1" in the address, or the official API
// root "/zarvo/v1" on any host.
bool is_official_api_url(std::string_view url);

}  // namespace zarvo
