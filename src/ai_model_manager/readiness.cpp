// Readiness evaluation and the capability-to-route table.
#include "ai_model_manager/readiness.h"

#include <array>
#include <utility>

#include "auth/auth_state_sync.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "official_support/model_credentials.h"
#include "official_support/official_realm.h"
#include "official_support/official_session.h"

namespace zarvo {

AiReadiness evaluate_llm_readiness(const Json& settings, const std::optional<ResolvedModelRoute>& route) {
  AiReadiness out;
  out.official_logged_in = read_official_access_token(settings);
  out.can_use_official = out.official_logged_in && resolve_official_api_key(settings).has_value();
  out.updated_at = now_millis_text();
  if (!route) return out;
  out.source_id = route->source_id;
  out.source_name = route->source_name;
  out.base_url = route->base_url;
  out.model = route->model;
  out.protocol = route->protocol;
  bool official = is_official_source(route->source);
  out.mode = official ? "official" : "none";
  if (!official) {
    out.reason = "missing_source";
  } else if (!out.official_logged_in) {
    out.reason = "official_auth_required";
  } else if (!out.can_use_official) {
    out.reason = "missing_api_key";
  } else if (trim_text(out.base_url).empty()) {
    out.reason = "missing_base_url";
  } else if (trim_text(out.model).empty()) {
    out.reason = "missing_model";
  } else {
    out.reason = "ready";
  }
  out.ready = out.reason == "ready";
  return out;
}

Json readiness_to_value(const AiReadiness& r, const char* base_url_key) {
  return Json{{"ready", r.ready},
              {"mode", r.mode},
              {"reason", r.reason},
              {"sourceId", r.source_id},
              {"sourceName", r.source_name},
              {base_url_key, r.base_url},
              {"model", r.model},
              {"protocol", r.protocol},
              {"officialLoggedIn", r.official_logged_in},
              {"canUseOfficial", r.can_use_official},
              {"updatedAt", r.updated_at}};
}

Json llm_readiness_value(const AiReadiness& readiness) { return readiness_to_value(readiness, "baseURL"); }

Result<Json> current_llm_readiness(AppState& state) {
  ZARVO_TRY_ASSIGN(Json stored, read_app_settings(state));
  Json settings = settings_with_auth_state(state, stored);
  auto route = resolve_route_model_config(settings, ModelRouteScope::Chat, nullptr);
  return llm_readiness_value(evaluate_llm_readiness(settings, route));
}

ModelRouteScope route_scope_for_capability(std::string_view capability) {
  static constexpr std::array<std::pair<std::string_view, ModelRouteScope>, 15> kCapabilities{{
      {"media.transcribe", ModelRouteScope::Transcription},
      {"audio.transcribe", ModelRouteScope::Transcription},
      {"embedding.compute", ModelRouteScope::Embedding},
      {"knowledge.embed", ModelRouteScope::Embedding},
      {"image.generate", ModelRouteScope::Image},
      {"cover.generate", ModelRouteScope::Image},
      {"video.generate", ModelRouteScope::Video},
      {"video.edit", ModelRouteScope::Video},
      {"visual.index", ModelRouteScope::VisualIndex},
      {"knowledge.visual-index", ModelRouteScope::VisualIndex},
      {"video.analyze", ModelRouteScope::VideoAnalysis},
      {"media.analyze-video", ModelRouteScope::VideoAnalysis},
      {"voice.speech", ModelRouteScope::VoiceTts},
      {"tts.synthesize", ModelRouteScope::VoiceTts},
      {"voice.clone", ModelRouteScope::VoiceClone},
  }};
  std::string id = trim_text(capability);
  for (const auto& [name, scope] : kCapabilities) {
    if (id == name) return scope;
  }
  return ModelRouteScope::Chat;
}

}  // namespace zarvo
