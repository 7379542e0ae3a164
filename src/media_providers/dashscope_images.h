// DashScope image generation: an ordered list of candidate service URLs made
// from the configured endpoint, one or two bodies sent to each until one
// exchange answers, and the polling of the task that answer names.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "media_providers/image_request_context.h"

namespace zarvo {

struct DashScopePolling {
  int max_polls = 300;
  std::chrono::milliseconds interval{2000};
};

Result<Json> dashscope_image_generate(const std::string& endpoint, const std::optional<std::string>& api_key,
                                      const std::string& model, const Json& payload, const ImageRequestContext& context,
                                      const DashScopePolling& polling = {});

// The base that service and task paths are appended to.
std::string dashscope_api_base(std::string_view endpoint);
// `image_size_for_aspect` with "x" written as "*".
std::string dashscope_size(const std::optional<std::string>& size, std::string_view aspect_ratio);
// The candidate URLs in the order tried (duplicates and blanks dropped).
std::vector<std::string> dashscope_candidate_urls(std::string_view endpoint, std::string_view model, bool image_input);
// The bodies sent to one candidate, in order.
std::vector<Json> dashscope_bodies(std::string_view url, const std::string& model, const std::string& prompt,
                                   const std::vector<std::string>& references, int count, const std::string& size);

}  // namespace zarvo
