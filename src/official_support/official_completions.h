// One-shot model requests in the three protocols, as the official service
// client builds them; they work for any provider, official or not. Each is
// one POST through the curl child process with a 45-second limit, one
// HTTP/1.1 retry after a transport fault and one credential refresh after an
// HTTP 401 of the official service.
#pragma once

#include <optional>
#include <string>

#include "core/result.h"
#include "http_utils/curl_json.h"
#include "json/json_write.h"

namespace zarvo {

struct CompletionTarget {
  std::string protocol;
  std::string base_url;
  std::optional<std::string> api_key;
  std::string model;
  // Empty: the official login's refresh.
  Http401Handler on_401;
};

// The answer text of a single user prompt.
Result<std::string> complete_text_request(const CompletionTarget& target, const std::string& prompt);
// A system instruction and a user text; `json_answer` asks for JSON where the
// protocol can (OpenAI and Gemini). The answer text is not parsed.
Result<std::string> complete_json_request(const CompletionTarget& target, const std::string& system_text,
                                          const std::string& user_text, bool json_answer);

// The request one of the above sends (URL, headers, body), for inspection.
CurlJsonRequest completion_request(const CompletionTarget& target, const std::optional<std::string>& system_text,
                                   const std::string& user_text, bool json_answer);

}  // namespace zarvo
