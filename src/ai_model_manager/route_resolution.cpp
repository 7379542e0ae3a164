// Route resolution: scope names, the stored routes and the resolved route.
#include "ai_model_manager/route_resolution.h"

#include <array>
#include <utility>

#include "ai_model_manager/model_config.h"
#include "app_state/settings_keys.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "http_utils/http_helpers.h"
#include "official_support/model_credentials.h"
#include "official_support/official_api.h"
#include "official_support/official_realm.h"
#include "official_support/official_session.h"

namespace zarvo {

namespace {

constexpr std::array<std::pair<std::string_view, ModelRouteScope>, 24> kScopeNames{{
    {"wander", ModelRouteScope::Wander},
    {"team", ModelRouteScope::Team},
    {"chatroom", ModelRouteScope::Team},
    {"advisor-discussion", ModelRouteScope::Team},
    {"knowledge", ModelRouteScope::Knowledge},
    {"torvane", ModelRouteScope::Torvane},
    {"transcription", ModelRouteScope::Transcription},
    {"embedding", ModelRouteScope::Embedding},
    {"image", ModelRouteScope::Image},
    {"video", ModelRouteScope::Video},
    {"visualIndex", ModelRouteScope::VisualIndex},
    {"visual_index", ModelRouteScope::VisualIndex},
    {"visual-index", ModelRouteScope::VisualIndex},
    {"videoAnalysis", ModelRouteScope::VideoAnalysis},
    {"video_analysis", ModelRouteScope::VideoAnalysis},
    {"video-analysis", ModelRouteScope::VideoAnalysis},
    {"voiceTts", ModelRouteScope::VoiceTts},
    {"tts", ModelRouteScope::VoiceTts},
    {"voice_tts", ModelRouteScope::VoiceTts},
    {"voice-tts", ModelRouteScope::VoiceTts},
    {"voiceClone", ModelRouteScope::VoiceClone},
    {"voice_clone", ModelRouteScope::VoiceClone},
    {"voice-clone", ModelRouteScope::VoiceClone},
    {"chat", ModelRouteScope::Chat},
}};

std::optional<std::string> reasoning_effort_of(const Json& settings, const Json* payload) {
  auto text = first_payload_text(payload, {"reasoningEffort", "reasoning_effort"});
  if (!text) text = json_non_empty_string(settings, settings_key::kReasoningEffort);
  if (!text) text = json_non_empty_string(settings, "reasoningEffort");
  if (!text) return std::nullopt;
  std::string effort = text_ascii_lower(*text);
  if (effort == "low" || effort == "medium" || effort == "high" || effort == "minimal") return effort;
  return std::nullopt;
}

}  // namespace

ModelRouteScope route_scope_from_name(std::string_view name) {
  std::string trimmed = trim_text(name);
  for (const auto& [text, scope] : kScopeNames) {
    if (trimmed == text) return scope;
  }
  return ModelRouteScope::Chat;
}

Json read_model_routes(const Json& settings) {
  auto routes = parse_json_setting(settings, settings_key::kAiModelRoutes);
  if (routes && routes->is_object()) return *routes;
  return Json::object();
}

std::string route_model_name(const Json& route) {
  if (!route.is_object()) return {};
  return json_text(route, route.contains("model") ? "model" : "modelName");
}

std::string route_source_id(const Json& route) {
  if (!route.is_object()) return {};
  return json_text(route, route.contains("sourceId") ? "sourceId" : "source_id");
}

std::optional<ResolvedModelRoute> resolve_route_model_config(const Json& settings, ModelRouteScope scope,
                                                             const Json* payload) {
  std::vector<Json> sources;
  for (Json& source : read_ai_sources(settings)) {
    if (is_official_source(source)) sources.push_back(std::move(source));
  }
  Json routes = read_model_routes(settings);
  std::string name(route_name(scope));
  Json route = routes.contains(name) ? routes[name] : Json::object();
  if (route.is_object() && route.contains("mode") && route["mode"].is_string() &&
      trim_text(route["mode"].get<std::string>()) == "disabled")
    return std::nullopt;
  if (sources.empty()) return std::nullopt;

  std::string wanted = route_source_id(route);
  const Json* source = &sources.front();
  for (const Json& candidate : sources) {
    if (json_str_camel_or_snake(candidate, "id") == wanted) {
      source = &candidate;
      break;
    }
  }

  ResolvedModelRoute out;
  out.scope_name = name;
  out.mode = "official";
  out.source_id = json_str_camel_or_snake(*source, "id");
  out.source_name = json_str_camel_or_snake(*source, "name");
  out.preset_id = json_str_camel_or_snake(*source, "presetId");
  std::string official_base = resolve_official_base_url(settings);
  std::string base = json_str_camel_or_snake(*source, "baseURL");
  if (base.empty()) base = official_base;
  out.base_url = trim_trailing_slashes(base);
  out.is_official = is_official_source(*source);
  // The official key goes to the official host only, and only where the
  // user signed in: a source that calls itself official but points
  // elsewhere gets no key.
  out.api_key = official_secret_for_url(settings, out.base_url, resolve_official_api_key(settings));

  if (auto model = first_payload_text(payload, {"modelName", "model_name", "model"})) {
    out.model = *model;
  } else if (std::string from_route = route_model_name(route); !from_route.empty()) {
    out.model = from_route;
  } else if (auto legacy = json_non_empty_string(settings, route_info(scope).legacy_key)) {
    out.model = *legacy;
  } else if (scope == ModelRouteScope::VoiceTts) {
    out.model = json_text(settings, settings_key::kTtsModel);
  } else if (is_chat_family(scope)) {
    out.model = json_str_camel_or_snake(*source, "model");
  }

  std::string protocol = json_str_camel_or_snake(*source, "protocol");
  out.protocol = protocol.empty() ? detect_provider_protocol(out.base_url, out.preset_id, std::nullopt) : protocol;
  out.reasoning_effort = reasoning_effort_of(settings, payload);
  out.image_provider_template = first_payload_text(payload, {"providerTemplate", "provider_template"});
  if (!out.image_provider_template)
    out.image_provider_template = json_non_empty_string(settings, settings_key::kImageProviderTemplate);
  out.image_provider = first_payload_text(payload, {"provider"});
  if (!out.image_provider) out.image_provider = json_non_empty_string(settings, settings_key::kImageProvider);
  out.source = read_source_api_key(*source);
  out.is_local = is_local_endpoint(out.base_url);
  return out;
}

std::optional<ResolvedModelSettings> resolve_route_model_settings(const Json& settings, const Json* payload) {
  std::string mode = "chat";
  if (payload != nullptr && payload->is_object()) {
    const char* key = payload->contains("runtimeMode") ? "runtimeMode" : "runtime_mode";
    auto it = payload->find(key);
    if (it != payload->end() && it->is_string()) mode = it->get<std::string>();
  }
  auto route = resolve_route_model_config(settings, route_scope_from_name(mode), payload);
  if (!route) return std::nullopt;
  if (trim_text(route->base_url).empty() || trim_text(route->model).empty()) return std::nullopt;
  return ResolvedModelSettings{route->protocol, route->base_url, route->model, route->api_key, route->reasoning_effort};
}

Json resolved_route_view(const ResolvedModelRoute& route) {
  auto optional_text = [](const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); };
  return Json{{"scope", route.scope_name},
              {"mode", route.mode},
              {"sourceId", route.source_id},
              {"sourceName", route.source_name},
              {"presetId", route.preset_id},
              {"baseURL", route.base_url},
              {"modelName", route.model},
              {"protocol", route.protocol},
              {"apiKeyPresent", route.api_key.has_value()},
              {"provider", optional_text(route.image_provider)},
              {"providerTemplate", optional_text(route.image_provider_template)},
              {"isOfficial", route.is_official},
              {"isLocal", route.is_local}};
}

}  // namespace zarvo
