// Reading the reply of a one-shot model request: the status check with its
// "ai-http" trace line, and the joining of content parts into one text.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "http_utils/curl_json.h"
#include "json/json_write.h"

namespace zarvo {

// A model's answer larger than this is refused rather than held in memory.
inline constexpr uint64_t kModelReplyByteLimit = 16ull * 1024 * 1024;

// A POST with this time limit per attempt, the reply cap, the 401 hand-off
// and the one HTTP/1.1 repeat; the caller adds URL, credentials and body.
CurlJsonRequest model_post_request(uint64_t timeout_seconds);
// The reply body for a 2xx status. Otherwise writes the "[ai-http] …" trace
// line (the URL's "key" query value shown as "<REDACTED>") and fails with
// "AI request failed: HTTP <status>…".
Result<Json> check_ai_http_status(std::string_view protocol, std::string_view operation, std::string_view url,
                                  std::string_view model, const CurlJsonResponse& reply);
// Each part's string "text" (a "text" of another type skips the part), else
// its string "content"; other parts are skipped.
std::vector<std::string> collect_content_part_texts(const Json& parts);
// The collected texts with nothing between them.
std::string join_content_part_texts(const Json& parts);
// The value at the end of a path through a reply body: each step a member
// name, or "" for a list's first element; null where the path breaks.
const Json* reply_value_at(const Json& body, std::initializer_list<const char*> steps);
// The URL with the value of each "key" query parameter replaced by
// "<REDACTED>".
std::string redact_key_query(std::string_view url);

}  // namespace zarvo
