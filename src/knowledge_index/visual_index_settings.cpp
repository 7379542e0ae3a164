// The visual index and parser settings readers.
#include "knowledge_index/visual_index_settings.h"

#include <algorithm>

#include "ai_model_manager/route_resolution.h"
#include "app_state/settings_keys.h"
#include "auth/auth_state_sync.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"

namespace zarvo {
namespace {

using namespace settings_key;

constexpr const char* kDefaultPromptVersion = "visual-manifest-v2-zh";
constexpr const char* kRetiredPromptVersion = "visual-manifest-v1";

template <class T>
T bounded_count(const Json& settings, const char* key, T fallback, T low, T high) {
  auto value = json_count_member(settings, key);
  if (!value) return fallback;
  return static_cast<T>(std::clamp<uint64_t>(*value, low, high));
}

std::optional<std::string> first_text(const Json& settings, const char* key, const char* second) {
  if (auto value = json_non_empty_string(settings, key)) return value;
  return json_non_empty_string(settings, second);
}

}  // namespace

VisualIndexSettings visual_index_settings_from(const Json& settings, const Json& routed) {
  VisualIndexSettings out;
  std::optional<ResolvedModelRoute> route = resolve_route_model_config(routed, ModelRouteScope::VisualIndex, nullptr);
  out.timeout_seconds = bounded_count<uint64_t>(settings, kVisualIndexTimeoutSeconds, 90, 10, 300);
  out.pdf_max_pages = bounded_count<uint64_t>(settings, kVisualIndexPdfMaxPages, 12, 1, 200);
  out.concurrency = bounded_count<uint64_t>(settings, kVisualIndexConcurrency, 1, 1, 4);
  out.max_image_edge = bounded_count<uint32_t>(settings, kVisualIndexMaxImageEdge, 1536, 512, 4096);
  out.pdf_render_dpi = bounded_count<uint32_t>(settings, kVisualIndexPdfRenderDpi, 144, 72, 300);
  out.skip_small_images = json_bool_member(settings, kVisualIndexSkipSmallImages).value_or(true);

  if (route && !trim_view(route->base_url).empty()) out.endpoint = route->base_url;
  else out.endpoint = json_non_empty_string(settings, kVisualIndexEndpoint);
  if (route && route->api_key) out.api_key = route->api_key;
  else out.api_key = json_non_empty_string(settings, kVisualIndexApiKey);
  if (route && !trim_view(route->model).empty()) out.model = route->model;
  else out.model = json_non_empty_string(settings, kVisualIndexModel);

  auto prompt = json_non_empty_string(settings, kVisualIndexPromptVersion);
  out.prompt_version = !prompt || *prompt == kRetiredPromptVersion ? kDefaultPromptVersion : *prompt;
  out.enabled = true;
  return out;
}

DocumentParserSettings parser_settings_from(const Json& settings) {
  DocumentParserSettings out;
  out.docling_endpoint = first_text(settings, kDoclingEndpoint, kParserDoclingEndpoint);
  out.tika_endpoint = first_text(settings, kTikaEndpoint, kParserTikaEndpoint);
  out.unstructured_endpoint = first_text(settings, kUnstructuredEndpoint, kParserUnstructuredEndpoint);
  out.api_key = json_non_empty_string(settings, kParserApiKey);
  out.timeout_seconds = bounded_count<uint64_t>(settings, kParserTimeoutSeconds, 90, 10, 300);
  return out;
}

Result<VisualIndexSettings> load_visual_index_settings(AppState& state) {
  ZARVO_TRY_ASSIGN(Json settings, read_app_settings(state));
  // The official account's key lives in the auth runtime, not in the store.
  const Json routed = settings_with_auth_state(state, settings);
  return visual_index_settings_from(settings, routed);
}

Result<DocumentParserSettings> load_parser_settings(AppState& state) {
  ZARVO_TRY_ASSIGN(Json settings, read_app_settings(state));
  return parser_settings_from(settings);
}

}  // namespace zarvo
