// A plain request through curl that answers the raw body bytes, whatever
// the HTTP status; redirects are followed (http and https only), the key
// going only to the first origin.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"
#include "http_utils/curl_command.h"
#include "json/json_write.h"

namespace zarvo {

// curl's own default for -L.
inline constexpr long kCurlTextMaxRedirects = 50;

struct CurlTextRequest {
  std::string method;
  std::string url;
  std::optional<std::string> bearer_key;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<Json> body;
  // Overall limit in seconds; 0: the transport's default.
  unsigned max_time_seconds = 0;
  // Answer what arrived even when curl ends with an error (a time-out of a
  // stream that never closes, for one).
  bool keep_output_on_failure = false;
  // Bytes of reply past which the request fails.
  size_t max_reply_bytes = kCurlDefaultMaxReplyBytes;
};

Result<std::string> curl_request_text(const CurlTextRequest& request);

}  // namespace zarvo
