// The two native Gemini image requests: content generation (text and image
// parts, reference images accepted) and Imagen prediction (text only, all
// images at once). The key travels in the URL, which curl reads from its
// private config file; the logs see it masked.
#pragma once

#include <optional>
#include <string>

#include "core/result.h"
#include "json/json_write.h"
#include "media_providers/image_request_context.h"

namespace zarvo {

Result<Json> gemini_generate_content_request(const std::string& base_url, const std::optional<std::string>& api_key,
                                             const std::string& model, const Json& payload,
                                             const ImageRequestContext& context);
Result<Json> imagen_predict_request(const std::string& base_url, const std::optional<std::string>& api_key,
                                    const std::string& model, const Json& payload);

// One of "4:3", "3:4", "1:1", "16:9", "9:16" (from the size when the ratio is
// blank), else none.
std::optional<std::string> gemini_aspect_ratio(const std::optional<std::string>& aspect_ratio,
                                               const std::optional<std::string>& size);
// "1K" for 1K, 720p and 1080p; "2K" for 2K and 4K; else none.
std::optional<std::string> gemini_image_size(std::string_view resolution);
// The request URL of a method (":generateContent", ":predict").
std::string gemini_method_url(const std::string& base_url, const std::string& model,
                              const std::optional<std::string>& api_key, std::string_view method);

}  // namespace zarvo
