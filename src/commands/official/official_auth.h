// The official login's answer to an HTTP 401 of a model request: a fresh
// access token to repeat the request with, an error text when the login can
// no longer be refreshed, or nothing when the request was not one to the
// official service with its current token.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "json/json_write.h"
#include "official_support/official_realm.h"

namespace zarvo {

struct AppState;

// The failed request carried the current login's credential: the session's
// API key, its access token, or none at all.
bool request_used_current_login(const Json& settings, const std::optional<std::string>& bearer_key);

// The application installs this, bound to its state, as the process-wide
// 401 handler (http_utils/http_401_handler.h).
Result<std::optional<std::string>> handle_ai_http_401(AppState& state, const std::string& url,
                                                      const std::optional<std::string>& bearer_key,
                                                      std::string_view log_label);

}  // namespace zarvo
