// Which source, endpoint, key, model and protocol a purpose uses: route
// resolution over the normalised settings.
#pragma once

#include <optional>
#include <string>

#include "ai_model_manager/model_route_table.h"
#include "ai_model_manager/provider_protocol.h"
#include "json/json_write.h"

namespace zarvo {

struct ResolvedModelRoute {
  std::string scope_name;
  std::string mode;
  std::string source_id;
  std::string source_name;
  std::string preset_id;
  std::string base_url;
  std::string model;
  std::string protocol;
  std::optional<std::string> api_key;
  std::optional<std::string> reasoning_effort;
  std::optional<std::string> image_provider_template;
  std::optional<std::string> image_provider;
  Json source;
  bool is_official = false;
  bool is_local = false;
};

ModelRouteScope route_scope_from_name(std::string_view name);
// The "ai_model_routes_json" object; empty when unreadable.
Json read_model_routes(const Json& settings);
std::string route_model_name(const Json& route);
std::string route_source_id(const Json& route);

// Nothing when the route is disabled or no official source is configured.
std::optional<ResolvedModelRoute> resolve_route_model_config(const Json& settings, ModelRouteScope scope,
                                                             const Json* payload);
std::optional<ResolvedModelSettings> resolve_route_model_settings(const Json& settings, const Json* payload);
Json resolved_route_view(const ResolvedModelRoute& route);

}  // namespace zarvo
