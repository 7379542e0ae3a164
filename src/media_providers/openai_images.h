// The OpenAI images protocol: a plain JSON generation, a JSON generation with
// references and extra fields (also used by the Gemini-compatible, Seedream
// and Jimeng templates), and a multipart edit sent once more without
// "response_format" when the first answer is a server error.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "media_providers/image_request_context.h"

namespace zarvo {

inline constexpr std::string_view kOpenAiPublicHost = "api.openai.com";

Result<Json> openai_images_request(const std::string& base_url, const std::optional<std::string>& api_key,
                                   const std::string& model, const Json& payload, const ImageRequestContext& context);
// POST of the JSON generation to `url`; `extras` replace keys of the body.
Result<Json> openai_images_generate_json(const std::string& url, const std::optional<std::string>& api_key,
                                         const std::string& model, const Json& payload, const Json& extras);
// "images" (references normalised), "aspectRatio", "resolution", "quality".
Result<Json> image_generation_extras(const Json& payload, const std::vector<std::string>& references,
                                     const ImageRequestContext& context);

std::string openai_image_size(std::string_view aspect_ratio, const std::optional<std::string>& size);
std::optional<std::string> model_image_quality(std::string_view model, std::string_view quality, bool edit);
bool uses_b64_json_response(std::string_view model, bool edit);
bool is_gpt_image_model(std::string_view model);

}  // namespace zarvo
