// One-shot completions for a runtime mode.
#include "llm_transport/one_shot.h"

#include "llm_transport/provider_turn.h"
#include "official_support/official_completions.h"

namespace zarvo {

namespace {

Result<CompletionTarget> target_for_mode(const Json& settings, const std::optional<Json>& config,
                                         const Http401Handler& on_401) {
  auto resolved = resolve_mode_model_settings(settings, config ? &*config : nullptr);
  if (!resolved) return Error{"当前未配置可用模型"};
  return CompletionTarget{resolved->protocol, resolved->base_url, resolved->api_key, resolved->model, on_401};
}

}  // namespace

Result<std::string> complete_text_for_mode(const Json& settings, const std::optional<Json>& config,
                                           const std::string& prompt, const Http401Handler& on_401) {
  ZARVO_TRY_ASSIGN(CompletionTarget target, target_for_mode(settings, config, on_401));
  return complete_text_request(target, prompt);
}

Result<std::string> complete_json_for_mode(const Json& settings, const std::optional<Json>& config,
                                           const std::string& system_text, const std::string& user_text,
                                           bool json_answer, const Http401Handler& on_401) {
  ZARVO_TRY_ASSIGN(CompletionTarget target, target_for_mode(settings, config, on_401));
  return complete_json_request(target, system_text, user_text, json_answer);
}

}  // namespace zarvo
