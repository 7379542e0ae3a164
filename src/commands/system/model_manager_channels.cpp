// Model manager snapshot and route resolution for the settings page.
#include "commands/system/model_manager_channels.h"

#include "ai_model_manager/model_config.h"
#include "ai_model_manager/readiness.h"
#include "ai_model_manager/route_resolution.h"
#include "app_state/store_access.h"
#include "auth/auth_state_sync.h"
#include "helpers/json_members.h"
#include "helpers/request_payload.h"
#include "helpers/time_ids.h"
#include "official_support/model_credentials.h"
#include "official_support/official_session.h"

namespace zarvo {

namespace {

// The text members "action", "scope" and "runtimeMode" (when that is absent,
// "runtime_mode"); the whole payload also reaches the route resolution.
struct ModelManagerResolveRequest {
  std::optional<std::string> action, scope, runtime_mode, runtime_mode_snake;
  static constexpr std::string_view record_name = "ModelManagerResolveRequest";
  static constexpr auto record_fields() {
    return std::tuple{field("action", &ModelManagerResolveRequest::action),
                      field("scope", &ModelManagerResolveRequest::scope),
                      field("runtimeMode", &ModelManagerResolveRequest::runtime_mode),
                      field("runtime_mode", &ModelManagerResolveRequest::runtime_mode_snake)};
  }
};

Result<Json> settings_copy(AppState& state) {
  return with_store(state,
                    [&](const AppStore& store) { return settings_with_auth_state(state, store_settings(store)); });
}

}  // namespace

Json map_ai_sources_to_providers(const std::vector<Json>& sources) {
  Json providers = Json::array();
  for (const Json& source : sources) {
    std::string base = json_str_camel_or_snake(source, "baseURL");
    providers.push_back(Json{{"id", json_str_camel_or_snake(source, "id")},
                             {"name", json_str_camel_or_snake(source, "name")},
                             {"presetId", json_str_camel_or_snake(source, "presetId")},
                             {"baseUrl", base},
                             {"protocol", json_str_camel_or_snake(source, "protocol")},
                             {"model", json_str_camel_or_snake(source, "model")},
                             {"apiKeyPresent", !json_str_camel_or_snake(source, "apiKey").empty()},
                             {"isOfficial", is_official_source(source)},
                             {"isLocal", is_local_endpoint(base)}});
  }
  return providers;
}

Json build_model_manager_snapshot(const Json& settings) {
  std::vector<Json> official;
  for (Json& source : read_ai_sources(settings)) {
    if (is_official_source(source)) official.push_back(std::move(source));
  }
  Json stored_routes = read_model_routes(settings);
  Json routes = Json::array();
  for (const ModelRouteInfo& info : kModelRoutes) {
    std::string name(info.name);
    if (!stored_routes.contains(name)) continue;
    const Json& route = stored_routes[name];
    std::string mode;
    if (route.is_object() && route.contains("mode") && route["mode"].is_string())
      mode = route["mode"].get<std::string>();
    routes.push_back(
        Json{{"scope", name}, {"mode", mode}, {"sourceId", route_source_id(route)}, {"model", route_model_name(route)}});
  }
  auto chat = resolve_route_model_config(settings, ModelRouteScope::Chat, nullptr);
  return Json{{"providers", map_ai_sources_to_providers(official)},
              {"routes", routes},
              {"readiness", readiness_to_value(evaluate_llm_readiness(settings, chat), "baseUrl")},
              {"updatedAt", now_millis_text()}};
}

Result<Json> ai_model_manager_snapshot(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(Json settings, settings_copy(state));
  return build_model_manager_snapshot(settings);
}

Result<Json> ai_model_manager_resolve(AppState& state, const Json& payload) {
  auto request = read_lenient_payload<ModelManagerResolveRequest>(payload);
  const auto& action = request.action;
  const auto& scope_name = request.scope;
  const auto& runtime_mode = request.runtime_mode ? request.runtime_mode : request.runtime_mode_snake;
  ZARVO_TRY_ASSIGN(Json settings, settings_copy(state));

  ModelRouteScope scope = ModelRouteScope::Chat;
  if (action) {
    scope = route_scope_for_capability(*action);
  } else if (scope_name) {
    scope = route_scope_from_name(*scope_name);
  } else if (runtime_mode) {
    scope = route_scope_from_name(*runtime_mode);
  }
  auto route = resolve_route_model_config(settings, scope, &payload);
  if (!route) return Json{{"error", "unresolved"}, {"success", false}};
  return resolved_route_view(*route);
}

}  // namespace zarvo
