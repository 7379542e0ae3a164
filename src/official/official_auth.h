// The official login's answer to an HTTP 401 of a model request: a fresh
// access token to repeat the request with, an error text when the login can
// no longer be refreshed, or nothing when the request was not one to the
// official service with its current token.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace zarvo {

Result<std::optional<std::string>> handle_ai_http_401(const std::string& url,
                                                      const std::optional<std::string>& bearer_key,
                                                      std::string_view log_label);

}  // namespace zarvo
