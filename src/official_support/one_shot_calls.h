// One-shot model requests in the three protocols (OpenAI chat completions,
// Anthropic messages, Gemini content generation) to an endpoint the caller
// names: one POST, 45 seconds per attempt, one HTTP/1.1 repeat after a
// broken connection and one repeat after the official service's 401 has
// been answered with a fresh credential. Any endpoint may be used; the
// caller decides which key goes with it.
#pragma once

#include <optional>
#include <string>

#include "core/result.h"
#include "http_utils/curl_json.h"

namespace zarvo {

struct ModelEndpoint {
  // "gemini" and "anthropic" (exact) pick their forms; anything else: OpenAI.
  std::string protocol;
  std::string base_url;
  std::optional<std::string> api_key;
  std::string model;
};

// The answer to one user prompt, untrimmed.
Result<std::string> complete_text_at_endpoint(const ModelEndpoint& endpoint, const std::string& prompt);
// A system text (always sent) and a user text; `json_mode` asks OpenAI and
// Gemini for a JSON answer, which the caller parses.
Result<std::string> complete_json_at_endpoint(const ModelEndpoint& endpoint, const std::string& system_text,
                                              const std::string& user_text, bool json_mode);

// The request the two above send (no system text: the plain prompt form).
CurlJsonRequest one_shot_request(const ModelEndpoint& endpoint, const std::optional<std::string>& system_text,
                                 const std::string& user_text, bool json_mode);

}  // namespace zarvo
