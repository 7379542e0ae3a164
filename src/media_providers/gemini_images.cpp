// Gemini and Imagen image requests.
#include "media_providers/gemini_images.h"

#include "helpers/text_basics.h"
#include "helpers/text_encodings.h"
#include "http_utils/curl_json.h"
#include "http_utils/http_helpers.h"
#include "logging/redaction_registry.h"
#include "media_providers/image_payload_options.h"
#include "media_providers/image_request_helpers.h"

namespace zarvo {

namespace {

Json nullable(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

Result<Json> post_keyed(const std::string& url, const std::optional<std::string>& api_key, Json body) {
  // The key is part of the URL: every log line that names the URL masks it.
  if (api_key) {
    register_secret_value(*api_key);
    register_secret_value(percent_encode(*api_key));
  }
  CurlJsonRequest request;
  request.method = "POST";
  request.url = url;
  request.body = std::move(body);
  request.max_reply_bytes = 256ull << 20;
  request.refresh_on_401 = true;
  request.transport_retry = true;
  ZARVO_TRY_ASSIGN(CurlJsonResponse response, curl_json_request(request));
  return std::move(response.body);
}

}  // namespace

std::string gemini_method_url(const std::string& base_url, const std::string& model,
                              const std::optional<std::string>& api_key, std::string_view method) {
  return trim_trailing_slashes(base_url) + "/models/" + percent_encode(model) + std::string(method) +
         "?key=" + percent_encode(api_key.value_or(""));
}

std::optional<std::string> gemini_aspect_ratio(const std::optional<std::string>& aspect_ratio,
                                               const std::optional<std::string>& size) {
  std::optional<std::string> ratio;
  if (aspect_ratio && !is_blank(*aspect_ratio)) ratio = trim_text(*aspect_ratio);
  else ratio = aspect_ratio_from_size(size);
  if (!ratio) return std::nullopt;
  for (const char* known : {"4:3", "3:4", "1:1", "16:9", "9:16"})
    if (*ratio == known) return ratio;
  return std::nullopt;
}

std::optional<std::string> gemini_image_size(std::string_view resolution) {
  auto normalized = normalize_resolution(resolution);
  if (!normalized) return std::nullopt;
  if (*normalized == "1K" || *normalized == "720p" || *normalized == "1080p") return std::string("1K");
  if (*normalized == "2K" || *normalized == "4K") return std::string("2K");
  return std::nullopt;
}

Result<Json> gemini_generate_content_request(const std::string& base_url, const std::optional<std::string>& api_key,
                                             const std::string& model, const Json& payload,
                                             const ImageRequestContext& context) {
  Json parts = Json::array();
  if (read_generation_mode(payload) != "text-to-image") {
    for (const auto& reference : collect_reference_images(payload, 4)) {
      ZARVO_TRY_ASSIGN(std::string normalized, normalize_reference_image(reference, context.local_files));
      if (auto data = parse_data_url(normalized)) {
        parts.push_back({{"inlineData", {{"mimeType", data->media_type}, {"data", encode_base64(data->bytes)}}}});
      } else if (starts_with(normalized, "http://") || starts_with(normalized, "https://")) {
        parts.push_back({{"fileData", {{"mimeType", "image/png"}, {"fileUri", normalized}}}});
      }
    }
  }
  parts.push_back({{"text", read_image_prompt(payload)}});
  Json body{
      {"contents", Json::array({{{"role", "user"}, {"parts", std::move(parts)}}})},
      {"generationConfig",
       {{"responseModalities", Json::array({"TEXT", "IMAGE"})},
        {"imageConfig",
         {{"aspectRatio", nullable(gemini_aspect_ratio(read_aspect_ratio(payload), read_explicit_size(payload)))}}}}}};
  return post_keyed(gemini_method_url(base_url, model, api_key, ":generateContent"), api_key, std::move(body));
}

Result<Json> imagen_predict_request(const std::string& base_url, const std::optional<std::string>& api_key,
                                    const std::string& model, const Json& payload) {
  std::string size;
  if (auto classified = gemini_image_size(read_resolution(payload))) {
    size = *classified;
  } else {
    std::string quality = read_image_quality(payload);
    size = quality == "hd" || quality == "high" ? "2K" : "1K";
  }
  Json body{{"instances", Json::array({{{"prompt", read_image_prompt(payload)}}})},
            {"parameters",
             {{"sampleCount", read_image_count(payload)},
              {"imageSize", size},
              {"aspectRatio", nullable(gemini_aspect_ratio(read_aspect_ratio(payload), read_explicit_size(payload)))}}}};
  return post_keyed(gemini_method_url(base_url, model, api_key, ":predict"), api_key, std::move(body));
}

}  // namespace zarvo
