// Image generation through the configured image endpoint: which endpoint,
// key, model, provider and request template the settings name, the request
// of that template (OpenAI-style, Gemini and Imagen, DashScope, Seedream,
// Jimeng, a Midjourney proxy), and writing the image an answer carries.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/result.h"
#include "helpers/held_folder.h"
#include "json/json_write.h"
#include "media_providers/image_request_context.h"
#include "media_providers/image_request_helpers.h"

namespace zarvo {

struct ImageEndpoint {
  std::string endpoint;
  std::optional<std::string> api_key;
  std::string model;
  std::string provider;
  std::string provider_template;
};

// The image route when it resolves, else the settings "image_endpoint" (then
// "api_endpoint"), "image_api_key" (then "api_key"), "image_model",
// "image_provider" and "image_provider_template"; each field falls back on
// its own. None without an endpoint or a model. `request` holds the caller's
// overrides for the route ("model", "provider", "providerTemplate").
std::optional<ImageEndpoint> resolve_image_endpoint(const Json& settings, const Json& request = Json::object());

// One provider answer for one image payload, by the endpoint's template
// (trimmed, lower-cased; an unknown one picks the Gemini-compatible or the
// OpenAI request by the provider name). Blocks until the provider answered.
Result<Json> image_provider_request(const ImageEndpoint& endpoint, const Json& payload,
                                    const ImageRequestContext& context);

// The Jimeng wrapper's generations URL.
std::string jimeng_wrapper_url(std::string_view endpoint);
// "images" for the Seedream and Jimeng requests: [] for an absent or exactly
// "text-to-image" mode, else up to four references normalised.
Result<Json> seedream_reference_list(const Json& payload, const ImageRequestContext& context);
// Jimeng's "resolution": "1k" or "2k", or the quality as given.
std::string jimeng_resolution(const Json& payload);

// Writes the image of a result part to `inner` beneath `folder` (its folder
// must be there; written beside it and renamed into place, a link there
// replaced, never written through), bytes as delivered: "b64_json", then other inline data, then a result URL,
// fetched directly only on `provider_origin` (64 MiB, 10 minutes) and
// otherwise through the checked download. Bytes that are no PNG, JPEG, WebP
// or GIF picture are refused and nothing is written.
Status extract_generated_image(const HeldFolder& folder, const std::filesystem::path& inner, const Json& item,
                               const std::string& provider_origin);
// The same picture's bytes, for a writer beneath a held folder.
Result<std::string> generated_image_bytes(const Json& item, const std::string& provider_origin);


}  // namespace zarvo
