// The provider turn entry.
#include "agent/provider_turn.h"

#include "app_state/chat_runtime_state.h"
#include "auth/official_refresh_status.h"
#include "auth/official_sign_in.h"
#include "llm_transport/error_classification.h"
#include "llm_transport/provider_quirks.h"
#include "llm_transport/turn_model_settings.h"
#include "logging/host_log.h"

namespace zarvo {

Result<ProviderTurnReply> run_provider_turn(AppState* app, const PreparedTurn& turn, const std::string& user_message,
                                            const std::optional<Json>& config, const std::optional<Json>& attachments,
                                            const std::optional<std::string>& preset_reply, const TurnLoops& loops) {
  if (preset_reply) return ProviderTurnReply{*preset_reply, false};
  if (!app) return Error{"App handle unavailable for runtime execution"};
  Json effective = effective_turn_config(config, turn.runtime_mode);
  // A local program's turn runs on one of the person's configured models: an
  // address, a key or a protocol its payload names is dropped, and a model
  // name that is none of theirs.
  if (turn.from_local_program) effective = local_program_model_choice(turn.settings, effective);
  auto settings = resolve_mode_model_settings(turn.settings, &effective);
  // Signed in without a model yet (the start's or a sign-in's refresh still
  // fetching the model list that builds the official source, or done since
  // the turn read the settings): the turn waits for a running refresh, or
  // for the person's cancel, and looks again at the settings as they are.
  if (!settings && official_signed_in(*app) && wait_for_official_refresh(*app, kOfficialRefreshLongest, [&] {
        return chat_runtime_status(*app, turn.session_id);
      })) {
    ZARVO_TRY_ASSIGN(Json refreshed, read_app_settings(*app));
    settings = resolve_mode_model_settings(refreshed, &effective);
  }
  if (!settings) return Error{"当前未配置可用模型"};

  const std::function<Result<std::string>(const TurnLoopRequest&)>* loop = nullptr;
  if (settings->protocol == "openai") loop = &loops.openai;
  else if (settings->protocol == "anthropic") loop = &loops.anthropic;
  else if (settings->protocol == "gemini") loop = &loops.gemini;
  if (!loop) return Error{"unsupported runtime protocol: " + settings->protocol};

  TurnLoopRequest request{app,
                          turn.session_id,
                          *settings,
                          user_message,
                          attachments,
                          turn.runtime_mode,
                          turn.max_tool_rounds,
                          turn.from_local_program};
  bool outside_wander = turn.runtime_mode != "wander";
  auto result = (*loop)(request);
  if (result.ok()) return ProviderTurnReply{*result, outside_wander};
  std::string error = result.error();
  ErrorKind error_kind = result.error_kind();

  std::string prefix = "[runtime][" + turn.runtime_mode + "][" + turn.session_id + "] ";
  const Json* media = attachments ? &*attachments : nullptr;
  if (requests_direct_media_input(media) && is_multimodal_rejection(error)) {
    log_debug(*app, prefix + "multimodal-direct-input-fallback | model=" + settings->model + " | " + error);
    TurnLoopRequest fallback = request;
    fallback.attachments = multimodal_fallback_attachments(*attachments);
    auto second = (*loop)(fallback);
    if (second.ok()) return ProviderTurnReply{*second, outside_wander};
  }
  ProviderQuirks quirks = detect_provider_quirks(*settings);
  AgentErrorClassification c = classify_agent_error(error, quirks.provider_key, settings->model);
  log_debug(*app, prefix + "interactive-runtime-failed | layer=" + std::string(layer_name(c.layer)) +
                      " category=" + std::string(category_name(c.category)) +
                      " retryable=" + (c.retryable ? "true" : "false") + " | " + error);
  return Error{error, error_kind};
}

}  // namespace zarvo
