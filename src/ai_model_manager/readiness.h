// Whether a language model can be called now, and why not: evaluated from
// the resolved chat route and the official sign-in.
#pragma once

#include <optional>
#include <string>

#include "ai_model_manager/route_resolution.h"
#include "app_state/app_state.h"
#include "json/json_write.h"

namespace zarvo {

struct AiReadiness {
  bool ready = false;
  std::string mode = "none";
  std::string reason = "missing_source";
  std::string source_id;
  std::string source_name;
  std::string base_url;
  std::string model;
  std::string protocol;
  bool official_logged_in = false;
  bool can_use_official = false;
  std::string updated_at;
};

AiReadiness evaluate_llm_readiness(const Json& settings, const std::optional<ResolvedModelRoute>& route);
// The record as JSON; `base_url_key` is "baseUrl" in the model manager
// snapshot and "baseURL" in the readiness channels.
Json readiness_to_value(const AiReadiness& readiness, const char* base_url_key);
Json llm_readiness_value(const AiReadiness& readiness);
// Readiness of the chat route for the stored settings.
Result<Json> current_llm_readiness(AppState& state);

ModelRouteScope route_scope_for_capability(std::string_view capability);

}  // namespace zarvo
