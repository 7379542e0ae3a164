// Image generation through the configured image endpoint: which endpoint,
// key, model and provider the settings name, one generation request, and
// saving the generated image of an answer. Only the official service's image
// endpoint is spoken to here; any other answers "image provider not
// available".
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct ImageEndpoint {
  std::string endpoint;
  std::optional<std::string> api_key;
  std::string model;
  std::string provider;
  std::string provider_template;
};

// The image route when it resolves (endpoint and model when not blank), else
// the settings "image_endpoint" (then "api_endpoint"), "image_api_key" (then
// "api_key"), "image_model", "image_provider" and "image_provider_template".
// None without an endpoint or a model.
std::optional<ImageEndpoint> resolve_image_endpoint(const Json& settings);

// Sends one generation input ("prompt", "quality", "aspectRatio" and, with
// references, "referenceImages" as data URLs) to "<API root>/images/generations"
// and answers the provider's JSON. The key is sent as a bearer, never logged.
Result<Json> image_provider_request(const Json& settings, const ImageEndpoint& endpoint, const std::string& model,
                                    const Json& input);

// The answer's "data" when it is a non-empty array, else its "result",
// "output" or "predictions" (the first present), else the answer itself.
Json result_payload(const Json& answer);

// Writes the image of a result part to `path` (folders created): base64 data
// ("b64_json" and related keys) or its "url" fetched through the checked
// download (public addresses only, 20 s, 20 MiB).
Status extract_generated_image(const std::filesystem::path& path, const Json& result);

// A web image fetched through the checked download into `target`.
Status download_generated_image(const std::string& url, const std::filesystem::path& target);

}  // namespace zarvo
