// What the JSON and streamed requests take from their surroundings and a test
// may replace: the answer to an HTTP 401 (the installed handler by default,
// which is the official login's refresh in the application), the pause
// between attempts, the stall limit and the time an error answer's body is
// read.
#pragma once

#include <chrono>
#include <functional>

#include "http_utils/curl_json.h"
#include "llm_transport/transport_client.h"

namespace zarvo {

struct OpenAiRequestHooks {
  // Empty: the installed handler (answer_http_401).
  Http401Handler on_401;
  // Empty: the calling thread sleeps.
  std::function<void(std::chrono::milliseconds)> sleep;
  std::chrono::milliseconds stall_limit = kDefaultStallLimit;
  std::chrono::milliseconds error_body_time_limit = kDefaultErrorBodyTimeLimit;
};

// The 401 answer and the pause of the hooks, with their defaults.
Result<std::optional<std::string>> hooks_on_401(const OpenAiRequestHooks& hooks, const std::string& url,
                                                const std::optional<std::string>& key, std::string_view label);
void hooks_sleep(const OpenAiRequestHooks& hooks, std::chrono::milliseconds delay);
// Unix milliseconds modulo `modulus` (0 when the clock is unavailable).
int64_t retry_jitter(int64_t modulus);

}  // namespace zarvo
