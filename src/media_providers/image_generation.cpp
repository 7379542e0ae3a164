// Image provider dispatch and generated image files.
#include "media_providers/image_generation.h"

#include "ai_model_manager/route_resolution.h"
#include "app_state/settings_keys.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/text_encodings.h"
#include "http_utils/checked_download.h"
#include "http_utils/curl_json.h"
#include "http_utils/http_helpers.h"
#include "media_providers/dashscope_images.h"
#include "media_providers/gemini_images.h"
#include "media_providers/image_payload_options.h"
#include "media/image_source.h"
#include "media_providers/openai_images.h"
#include "media_providers/reference_media.h"

namespace zarvo {

namespace fs = std::filesystem;
using namespace settings_key;

namespace {

std::optional<std::string> non_blank(const std::optional<std::string>& text) {
  if (!text || is_blank(*text)) return std::nullopt;
  return trim_text(*text);
}

Result<Json> midjourney_submit(const ImageEndpoint& endpoint, const Json& payload) {
  CurlJsonRequest request;
  request.method = "POST";
  request.url = endpoint_with_path(endpoint.endpoint, "/mj/submit/imagine");
  request.headers.push_back({"mj-api-secret", endpoint.api_key.value_or("")});
  request.body = Json{{"prompt", read_image_prompt(payload)}};
  request.refresh_on_401 = true;
  request.transport_retry = true;
  ZARVO_TRY_ASSIGN(CurlJsonResponse response, curl_json_request(request));
  return std::move(response.body);
}

Result<Json> gemini_compatible(const ImageEndpoint& endpoint, const Json& payload, const ImageRequestContext& context,
                               bool imagen_unless_gemini) {
  if (is_google_api_endpoint(endpoint.endpoint)) {
    std::string model = text_ascii_lower(endpoint.model);
    bool imagen =
        imagen_unless_gemini ? model.find("gemini") == std::string::npos : model.find("imagen") != std::string::npos;
    if (imagen) return imagen_predict_request(endpoint.endpoint, endpoint.api_key, endpoint.model, payload);
    return gemini_generate_content_request(endpoint.endpoint, endpoint.api_key, endpoint.model, payload, context);
  }
  return openai_images_generate_json(gemini_openai_images_url(endpoint.endpoint), endpoint.api_key, endpoint.model,
                                     payload, Json::object());
}

Result<Json> dispatch(const std::string& template_name, const ImageEndpoint& endpoint, const Json& payload,
                      const ImageRequestContext& context) {
  if (template_name == "openai-images")
    return openai_images_request(endpoint.endpoint, endpoint.api_key, endpoint.model, payload, context);
  if (template_name == "gemini-openai-images") return gemini_compatible(endpoint, payload, context, false);
  if (template_name == "gemini-imagen-native") return gemini_compatible(endpoint, payload, context, true);
  if (template_name == "gemini-generate-content")
    return gemini_generate_content_request(endpoint.endpoint, endpoint.api_key, endpoint.model, payload, context);
  if (template_name == "dashscope-wan-native")
    return dashscope_image_generate(endpoint.endpoint, endpoint.api_key, endpoint.model, payload, context);
  if (template_name == "ark-seedream-native") {
    ZARVO_TRY_ASSIGN(Json images, seedream_reference_list(payload, context));
    return openai_images_generate_json(images_generations_url(endpoint.endpoint), endpoint.api_key, endpoint.model,
                                       payload, Json{{"images", std::move(images)}});
  }
  if (template_name == "jimeng-openai-wrapper" || template_name == "jimeng-images") {
    ZARVO_TRY_ASSIGN(Json images, seedream_reference_list(payload, context));
    Json extras{{"images", std::move(images)},
                {"ratio", read_aspect_ratio(payload)},
                {"resolution", jimeng_resolution(payload)}};
    return openai_images_generate_json(jimeng_wrapper_url(endpoint.endpoint), endpoint.api_key, endpoint.model, payload,
                                       extras);
  }
  if (template_name == "midjourney-proxy") return midjourney_submit(endpoint, payload);
  bool gemini = text_ascii_lower(trim_text(endpoint.provider)).find("gemini") != std::string::npos;
  return dispatch(gemini ? "gemini-openai-images" : "openai-images", endpoint, payload, context);
}

bool is_base64_key(std::string_view key) {
  return key == "b64_json" || key == "base64" || key == "image_base64" || key == "imageBase64" ||
         key == "bytesBase64Encoded";
}

bool is_image_media_type(const Json& object) {
  for (const char* key : {"mimeType", "mime_type", "mediaType", "media_type", "contentType", "content_type"}) {
    auto text = json_non_empty_string(object, key);
    if (text && starts_with(text_ascii_lower(*text), "image/")) return true;
  }
  return false;
}

// Inline image data anywhere in an answer item: a "data:image/" URL, a "data"
// text beside an image media type, or base64 under the usual keys.
std::optional<std::string> find_inline_image_data(const Json& value) {
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    std::string trimmed = trim_text(text);
    if (starts_with(text_ascii_lower(trimmed.substr(0, 11)), "data:image/")) {
      size_t comma = trimmed.find(',');
      if (comma != std::string::npos) return trimmed.substr(comma + 1);
    }
    return std::nullopt;
  }
  if (value.is_array()) {
    for (const Json& item : value)
      if (auto found = find_inline_image_data(item)) return found;
    return std::nullopt;
  }
  if (!value.is_object()) return std::nullopt;
  for (const auto& [key, member] : value.items())
    if (is_base64_key(key) && member.is_string() && !is_blank(member.get_ref<const std::string&>()))
      return member.get<std::string>();
  if (is_image_media_type(value))
    if (auto data = json_non_empty_string(value, "data")) return data;
  for (const auto& [key, member] : value.items())
    if (auto found = find_inline_image_data(member)) return found;
  return std::nullopt;
}

}  // namespace

std::optional<ImageEndpoint> resolve_image_endpoint(const Json& settings, const Json& request) {
  std::optional<ResolvedModelRoute> route = resolve_route_model_config(settings, ModelRouteScope::Image, &request);
  ImageEndpoint out;
  auto setting = [&](std::string_view key) { return first_payload_text(settings, {key}); };
  std::optional<std::string> endpoint = route ? non_blank(route->base_url) : std::nullopt;
  if (!endpoint) endpoint = setting(kImageEndpoint);
  if (!endpoint) endpoint = setting(kApiEndpoint);
  if (!endpoint) return std::nullopt;
  out.endpoint = *endpoint;
  out.api_key = route && route->api_key ? route->api_key : std::nullopt;
  if (!out.api_key) out.api_key = setting(kImageApiKey);
  if (!out.api_key) out.api_key = setting(kApiKey);
  std::optional<std::string> model = route ? non_blank(route->model) : std::nullopt;
  if (!model) model = setting(kImageModel);
  if (!model) return std::nullopt;
  out.model = *model;
  std::optional<std::string> provider = route ? non_blank(route->image_provider) : std::nullopt;
  out.provider = provider ? *provider : setting(kImageProvider).value_or("openai-compatible");
  std::optional<std::string> provider_template = route ? non_blank(route->image_provider_template) : std::nullopt;
  out.provider_template =
      provider_template ? *provider_template : setting(kImageProviderTemplate).value_or("openai-images");
  return out;
}

Result<Json> image_provider_request(const ImageEndpoint& endpoint, const Json& payload,
                                    const ImageRequestContext& context) {
  return dispatch(text_ascii_lower(trim_text(endpoint.provider_template)), endpoint, payload, context);
}

std::string jimeng_wrapper_url(std::string_view endpoint) {
  std::string trimmed = trim_trailing_slashes(endpoint);
  if (trimmed.find("/images/generations") != std::string::npos) return trimmed;
  if (trimmed.find("/v1") != std::string::npos) return endpoint_with_path(trimmed, "/images/generations");
  return endpoint_with_path(trimmed, "/v1/images/generations");
}

Result<Json> seedream_reference_list(const Json& payload, const ImageRequestContext& context) {
  Json images = Json::array();
  auto mode = generation_mode_text(payload);
  if (!mode || *mode == "text-to-image") return images;
  for (const auto& reference : collect_reference_images(payload, 4)) {
    ZARVO_TRY_ASSIGN(std::string normalized, normalize_reference_image(reference, context.local_files));
    images.push_back(std::move(normalized));
  }
  return images;
}

std::string jimeng_resolution(const Json& payload) {
  auto size = gemini_image_size(read_resolution(payload));
  if (size) return *size == "1K" ? "1k" : "2k";
  std::string quality = read_image_quality(payload);
  if (quality == "medium") return "1k";
  if (quality == "high" || quality == "low") return "2k";
  return quality;
}

Result<std::string> generated_image_bytes(const Json& item, const std::string& provider_origin) {
  std::optional<std::string> inline_data;
  if (const Json* b64 = find_member(item, "b64_json"); b64 && b64->is_string()) inline_data = b64->get<std::string>();
  if (!inline_data) inline_data = find_inline_image_data(item);
  std::string bytes;
  if (inline_data) {
    ZARVO_TRY_ASSIGN(bytes, decode_base64_lenient(*inline_data));
  } else {
    auto url = find_media_url(item);
    if (!url) return Error{"image generation response contained neither b64_json nor url"};
    ZARVO_TRY_ASSIGN(FetchedBytes fetched, http_get_bytes(*url, provider_origin));
    bytes = std::move(fetched.bytes);
  }
  // Only a picture becomes the artifact: a text or a page a provider
  // answered in its place fails the generation.
  if (!picture_format_from_bytes(bytes))
    return Error{"图片服务返回的内容不是 PNG、JPEG、WebP 或 GIF 图片（" + std::to_string(bytes.size()) + " 字节）"};
  return bytes;
}

Status extract_generated_image(const HeldFolder& folder, const fs::path& inner, const Json& item,
                               const std::string& provider_origin) {
  ZARVO_TRY_ASSIGN(std::string bytes, generated_image_bytes(item, provider_origin));
  return folder.write_file(inner, bytes, 0644, false);
}

}  // namespace zarvo
