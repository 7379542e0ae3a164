// The video analysis request: one video, as base64 text inside the JSON body,
// with an instruction, sent to a multimodal model; 120 seconds per attempt.
// Gemini gets an inline data part and is asked for JSON; every other
// protocol (Anthropic included) gets the OpenAI form with a data URL.
#pragma once

#include <string>

#include "core/result.h"
#include "http_utils/curl_json.h"
#include "official_support/one_shot_calls.h"

namespace zarvo {

struct VideoInput {
  std::string media_type;  // e.g. "video/mp4"
  std::string base64;
};

// The model's answer, untrimmed; a blank one fails with "Video Analysis
// Agent returned an empty response".
Result<std::string> analyze_video_at_endpoint(const ModelEndpoint& endpoint, const std::string& system_text,
                                              const std::string& user_text, const VideoInput& video);
// The request the above sends.
CurlJsonRequest video_analysis_request(const ModelEndpoint& endpoint, const std::string& system_text,
                                       const std::string& user_text, const VideoInput& video);

}  // namespace zarvo
