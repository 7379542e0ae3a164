// One-shot completions for a runtime mode.
#include "llm_transport/one_shot.h"

#include "llm_transport/turn_model_settings.h"
#include "official_support/one_shot_calls.h"

namespace zarvo {

namespace {

Result<ModelEndpoint> endpoint_for_mode(const Json& settings, const std::optional<Json>& config) {
  auto resolved = resolve_mode_model_settings(settings, config ? &*config : nullptr);
  if (!resolved) return Error{"当前未配置可用模型"};
  return ModelEndpoint{resolved->protocol, resolved->base_url, resolved->api_key, resolved->model};
}

}  // namespace

Result<std::string> complete_text_for_mode(const Json& settings, const std::optional<Json>& config,
                                           const std::string& prompt) {
  ZARVO_TRY_ASSIGN(ModelEndpoint endpoint, endpoint_for_mode(settings, config));
  return complete_text_at_endpoint(endpoint, prompt);
}

Result<std::string> complete_json_for_mode(const Json& settings, const std::optional<Json>& config,
                                           const std::string& system_text, const std::string& user_text,
                                           bool json_answer) {
  ZARVO_TRY_ASSIGN(ModelEndpoint endpoint, endpoint_for_mode(settings, config));
  return complete_json_at_endpoint(endpoint, system_text, user_text, json_answer);
}

}  // namespace zarvo
