// JSON requests to outside services through a curl child process. The answer
// is the parsed JSON body with the HTTP status, for every status: judging the
// status is the caller's business. Blocks the calling thread until curl ends
// (twice when the one HTTP/1.1 retry or the one 401 refresh happens).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"
#include "http_utils/http_401_handler.h"
#include "json/json_write.h"

namespace zarvo {

inline constexpr const char* kHttpStatusMarker = "__ZARVO_HTTP_STATUS__:";

struct CurlJsonRequest {
  std::string method;
  std::string url;
  std::optional<std::string> bearer_key;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<Json> body;
  // Seconds; absent or 0: the transport's default overall limit.
  std::optional<uint64_t> timeout_seconds;
  // Bytes of reply body past which the request fails; absent:
  // kCurlDefaultMaxReplyBytes.
  std::optional<uint64_t> max_reply_bytes;
  bool refresh_on_401 = false;
  bool transport_retry = false;
  // Empty: the installed handler (answer_http_401); tests put their own here.
  Http401Handler on_401;
};

struct CurlJsonResponse {
  Json body;
  uint16_t status = 0;
};

Result<CurlJsonResponse> curl_json_request(const CurlJsonRequest& request);
Result<CurlJsonResponse> curl_json_request_once(const CurlJsonRequest& request, bool use_http1_1);

// Splits curl's output at the last status marker into the trimmed body and
// the trimmed status text (none without a marker).
std::pair<std::string, std::optional<std::string>> split_status_trailer(std::string_view output);
// Trimmed; more than 240 characters are cut to 240 and "..." added.
std::string truncate_for_log(std::string_view text);
// "<empty>" for blank text, else truncate_for_log.
std::string output_for_log(std::string_view text);
// The retry rule: curl failures that mean a broken HTTP/2 connection.
bool is_http2_transport_failure(std::string_view error_text);

}  // namespace zarvo
