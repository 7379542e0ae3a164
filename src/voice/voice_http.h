// The voice gateway's HTTP exchange: one blocking request through the
// in-process client, with the bearer key, a whole-request time limit and a
// JSON or multipart body. Redirects are not followed, so the key goes only
// to the gateway it was configured for.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

namespace zarvo {

struct VoiceFormPart {
  std::string name;
  std::string data;
  std::optional<std::string> file_name;
  std::optional<std::string> mime_type;
};

struct VoiceHttpRequest {
  std::string method = "GET";
  std::string url;
  std::optional<std::string> api_key;
  // A JSON text sent as "application/json" ...
  std::optional<std::string> json_body;
  // ... or a multipart form, parts in this order.
  std::vector<VoiceFormPart> form;
  std::chrono::seconds time_limit{45};
};

struct VoiceHttpAnswer {
  long status = 0;
  // The "Content-Type" header when it is visible ASCII text.
  std::optional<std::string> content_type;
  std::string body;
};

// The answer whatever its status; the client's text on a transport failure.
Result<VoiceHttpAnswer> voice_http_send(const VoiceHttpRequest& request);

// "404 Not Found"; "599 <unknown status code>".
std::string voice_status_text(long status);

}  // namespace zarvo
