// The embedding request and the local hashed vector.
#include "workspace/text_embedding.h"

#include <cmath>
#include <optional>
#include <string>

#include "ai_model_manager/route_resolution.h"
#include "app_state/settings_keys.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "http_utils/curl_json.h"
#include "http_utils/http_helpers.h"
#include "logging/redaction_registry.h"

namespace zarvo {

namespace {

// A remote endpoint is an outside service; one request per knowledge source
// of a ranking must not hold the caller forever.
constexpr uint64_t kEmbeddingRequestSeconds = 30;

struct EmbeddingService {
  std::string url;
  std::string model;
  std::optional<std::string> key;
};

std::optional<std::string> first_setting(const Json& settings, std::string_view first, std::string_view second) {
  if (auto text = json_non_empty_string(settings, first)) return text;
  return json_non_empty_string(settings, second);
}

std::optional<EmbeddingService> embedding_service(const Json& settings) {
  auto route = resolve_route_model_config(settings, ModelRouteScope::Embedding, nullptr);
  EmbeddingService service;
  std::optional<std::string> endpoint;
  if (route && !is_blank(route->base_url)) {
    endpoint = route->base_url;
  } else {
    endpoint = first_setting(settings, settings_key::kEmbeddingEndpoint, settings_key::kApiEndpoint);
  }
  if (!endpoint) return std::nullopt;
  if (route && !is_blank(route->model)) {
    service.model = route->model;
  } else if (auto model = json_non_empty_string(settings, settings_key::kEmbeddingModel)) {
    service.model = *model;
  } else {
    return std::nullopt;
  }
  service.key = route && route->api_key ? route->api_key
                                        : first_setting(settings, settings_key::kEmbeddingKey, settings_key::kApiKey);
  service.url = trim_trailing_slashes(*endpoint);
  if (!ends_with(service.url, "/embeddings")) service.url += "/embeddings";
  return service;
}

std::optional<std::vector<double>> request_embedding(const EmbeddingService& service, std::string_view text) {
  CurlJsonRequest request;
  request.method = "POST";
  request.url = service.url;
  if (service.key && !is_blank(*service.key)) {
    // "embedding_key" is a credential that the settings' own loaders do not know by name.
    register_secret_value(*service.key);
    request.bearer_key = service.key;
  }
  request.body = Json{{"model", service.model}, {"input", std::string(text)}};
  request.timeout_seconds = kEmbeddingRequestSeconds;
  request.refresh_on_401 = true;
  request.transport_retry = true;
  auto response = curl_json_request(request);
  if (!response.ok() || response->status < 200 || response->status >= 300) return std::nullopt;
  // The vector at "/data/0/embedding", walked by hand: the reply may have any shape.
  const Json& body = response->body;
  if (!body.is_object()) return std::nullopt;
  auto data = body.find("data");
  if (data == body.end() || !data->is_array() || data->empty() || !(*data)[0].is_object()) return std::nullopt;
  auto found = (*data)[0].find("embedding");
  if (found == (*data)[0].end()) return std::nullopt;
  std::vector<double> vector = json_number_list(*found);
  if (vector.empty()) return std::nullopt;
  return vector;
}

}  // namespace

std::vector<double> local_hash_embedding(std::string_view text) {
  std::vector<double> slots(kLocalEmbeddingSize, 0.0);
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned x = static_cast<unsigned char>(text[i]);
    size_t slot = (x + 31 * (i % kLocalEmbeddingSize)) % kLocalEmbeddingSize;
    double weight = static_cast<double>(x % 17 + 1);
    slots[slot] += (x % 2 == 1) ? -weight : weight;
  }
  double sum = 0;
  for (double v : slots) sum += v * v;
  if (sum > 0) {
    double norm = std::sqrt(sum);
    for (double& v : slots) v /= norm;
  }
  return slots;
}

std::vector<double> compute_text_embedding(const Json& settings, std::string_view text) {
  if (auto service = embedding_service(settings)) {
    if (auto vector = request_embedding(*service, text)) return std::move(*vector);
  }
  return local_hash_embedding(text);
}

std::vector<double> json_number_list(const Json& value) {
  std::vector<double> out;
  if (!value.is_array()) return out;
  for (const Json& element : value)
    if (element.is_number()) out.push_back(element.get<double>());
  return out;
}

}  // namespace zarvo
