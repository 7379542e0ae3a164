// OpenAI-style image generation and editing.
#include "media_providers/openai_images.h"

#include <filesystem>

#include "helpers/json_members.h"
#include "helpers/request_payload.h"
#include "helpers/text_basics.h"
#include "http_utils/curl_json.h"
#include "http_utils/http_helpers.h"
#include "media_providers/image_form_exchange.h"
#include "media_providers/image_payload_options.h"
#include "media_providers/image_request_helpers.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kJsonGenerationSeconds = 600;
constexpr uint64_t kImageReplyMaxBytes = 256ull << 20;

std::string model_key(std::string_view model) { return text_ascii_lower(trim_text(model)); }

Result<Json> post_generation(const std::string& url, const std::optional<std::string>& api_key, Json body) {
  CurlJsonRequest request;
  request.method = "POST";
  request.url = url;
  request.bearer_key = api_key;
  request.body = std::move(body);
  request.timeout_seconds = kJsonGenerationSeconds;
  request.max_reply_bytes = kImageReplyMaxBytes;
  request.refresh_on_401 = true;
  request.transport_retry = true;
  ZARVO_TRY_ASSIGN(CurlJsonResponse response, curl_json_request(request));
  return ensure_image_http_success("openai-images.generate", url,
                                   ImageHttpAnswer{std::move(response.body), response.status});
}

Result<Json> plain_generation(const std::string& base_url, const std::optional<std::string>& api_key,
                              const std::string& model, const Json& payload) {
  Json body{{"model", trim_text(model)},
            {"prompt", read_image_prompt(payload)},
            {"n", read_image_count(payload)},
            {"size", openai_image_size(read_aspect_ratio(payload), read_explicit_size(payload))}};
  if (uses_b64_json_response(model, false)) body["response_format"] = "b64_json";
  if (auto quality = model_image_quality(model, read_image_quality(payload), false)) body["quality"] = *quality;
  return post_generation(images_generations_url(base_url), api_key, std::move(body));
}

// Removes the temporary reference files however the edit ends.
struct TempFiles {
  std::vector<fs::path> paths;
  ~TempFiles() {
    for (const auto& path : paths) {
      std::error_code ec;
      fs::remove(path, ec);
    }
  }
};

Result<Json> edit_request(const std::string& base_url, const std::optional<std::string>& api_key,
                          const std::string& model, const Json& payload, const std::vector<std::string>& references,
                          const ImageRequestContext& context) {
  TempFiles temps;
  for (const auto& reference : references) {
    ZARVO_TRY_ASSIGN(fs::path path, write_reference_temp_file(reference, "image-ref", context.local_files));
    temps.paths.push_back(std::move(path));
  }
  std::string url = trim_trailing_slashes(base_url);
  if (!ends_with(url, "/images/edits")) url += "/images/edits";
  std::vector<ImageFormField> fields{{"model", trim_text(model)},
                                     {"prompt", read_image_prompt(payload)},
                                     {"size",
                                      openai_image_size(read_aspect_ratio(payload), read_explicit_size(payload))},
                                     {"n", std::to_string(read_image_count(payload))}};
  std::optional<ImageFormField> quality;
  if (auto q = model_image_quality(model, read_image_quality(payload), true)) quality = ImageFormField{"quality", *q};
  std::vector<ImageFormField> first = fields;
  if (uses_b64_json_response(model, true)) first.push_back({"response_format", "b64_json"});
  if (quality) first.push_back(*quality);
  ZARVO_TRY_ASSIGN(ImageHttpAnswer answer, form_json_request(url, api_key, first, image_edit_file_parts(temps.paths)));
  if (answer.status >= 500 && answer.status <= 599) {
    log_upstream_body_preview("reference-fallback-primary", url, answer.status, answer.body);
    std::vector<ImageFormField> second = fields;
    if (quality) second.push_back(*quality);
    ZARVO_TRY_ASSIGN(answer, form_json_request(url, api_key, second, image_edit_file_parts(temps.paths)));
    log_upstream_body_preview("reference-fallback-secondary", url, answer.status, answer.body);
  }
  return ensure_image_http_success("openai-images.edit", url, answer);
}

// A payload's own "images" list, as given.
struct ImagesListRequest {
  Json images;

  static constexpr std::string_view record_name = "ImagesListRequest";
  static constexpr bool record_defaults = true;
  template <class Self = ImagesListRequest>
  static constexpr auto record_fields() {
    return std::tuple{field("images", &Self::images)};
  }
};

bool has_images_list(const Json& payload) {
  const Json images = read_lenient_payload<ImagesListRequest>(payload).images;
  if (!images.is_array()) return false;
  for (const Json& item : images)
    if (item.is_string() && !is_blank(item.get_ref<const std::string&>())) return true;
  return false;
}

}  // namespace

Result<Json> openai_images_request(const std::string& base_url, const std::optional<std::string>& api_key,
                                   const std::string& model, const Json& payload, const ImageRequestContext& context) {
  std::vector<std::string> references = collect_reference_images(payload, 4);
  if (context.official_gateway) {
    ZARVO_TRY_ASSIGN(Json extras, image_generation_extras(payload, references, context));
    return openai_images_generate_json(images_generations_url(base_url), api_key, model, payload, extras);
  }
  if (references.empty()) return plain_generation(base_url, api_key, model, payload);
  bool openai_host = text_ascii_lower(trim_trailing_slashes(base_url)).find(kOpenAiPublicHost) != std::string::npos;
  if (has_images_list(payload) && !openai_host) {
    ZARVO_TRY_ASSIGN(Json extras, image_generation_extras(payload, references, context));
    return openai_images_generate_json(images_generations_url(base_url), api_key, model, payload, extras);
  }
  std::string mode = read_generation_mode(payload);
  if (mode == "image-to-image" || mode == "reference-guided")
    return edit_request(base_url, api_key, model, payload, references, context);
  return plain_generation(base_url, api_key, model, payload);
}

Result<Json> openai_images_generate_json(const std::string& url, const std::optional<std::string>& api_key,
                                         const std::string& model, const Json& payload, const Json& extras) {
  std::string ratio = read_aspect_ratio(payload);
  Json body{{"model", model},
            {"prompt", read_image_prompt(payload)},
            {"n", read_image_count(payload)},
            {"size", image_size_for_aspect(ratio, read_explicit_size(payload))},
            {"aspectRatio", ratio},
            {"resolution", read_resolution(payload)},
            {"response_format", "b64_json"},
            {"quality", read_image_quality(payload)}};
  if (extras.is_object())
    for (const auto& [key, value] : extras.items()) body[key] = value;
  return post_generation(url, api_key, std::move(body));
}

Result<Json> image_generation_extras(const Json& payload, const std::vector<std::string>& references,
                                     const ImageRequestContext& context) {
  Json extras = Json::object();
  if (!references.empty()) {
    Json images = Json::array();
    for (const auto& reference : references) {
      ZARVO_TRY_ASSIGN(std::string normalized, normalize_reference_image(reference, context.local_files));
      images.push_back(std::move(normalized));
    }
    extras["images"] = std::move(images);
  }
  extras["aspectRatio"] = read_aspect_ratio(payload);
  extras["resolution"] = read_resolution(payload);
  extras["quality"] = read_image_quality(payload);
  return extras;
}

std::string openai_image_size(std::string_view aspect_ratio, const std::optional<std::string>& size) {
  if (size) {
    std::string trimmed = trim_text(*size);
    for (const char* known : {"auto", "1024x1024", "1536x1024", "1024x1536"})
      if (trimmed == known) return trimmed;
  }
  std::string ratio = trim_text(aspect_ratio);
  if (ratio == "16:9" || ratio == "4:3") return "1536x1024";
  if (ratio == "9:16" || ratio == "3:4") return "1024x1536";
  return "1024x1024";
}

bool is_gpt_image_model(std::string_view model) { return starts_with(model_key(model), "gpt-image-"); }

bool uses_b64_json_response(std::string_view model, bool edit) {
  if (is_gpt_image_model(model)) return false;
  std::string key = model_key(model);
  if (edit) return key == "dall-e-2";
  return key == "dall-e-2" || key == "dall-e-3";
}

std::optional<std::string> model_image_quality(std::string_view model, std::string_view quality, bool edit) {
  std::string q = trim_text(quality);
  bool high = q == "hd" || q == "high";
  if (is_gpt_image_model(model)) return std::string(high ? "high" : "medium");
  if (!edit && model_key(model) == "dall-e-3") return std::string(high ? "hd" : "standard");
  return std::nullopt;
}

}  // namespace zarvo
