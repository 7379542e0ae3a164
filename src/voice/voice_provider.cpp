// Resolving the voice gateway and the voice readers.
#include "voice/voice_provider.h"

#include <iostream>

#include "ai_model_manager/route_resolution.h"
#include "helpers/text_basics.h"
#include "helpers/text_bounds.h"
#include "logging/logger.h"
#include "official_support/official_api.h"
#include "official_support/official_realm.h"
#include "official_support/official_session.h"
#include "voice/voice_http.h"

namespace zarvo {

namespace {

std::optional<std::string> nonblank(std::string_view text) {
  std::string trimmed = trim_text(text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

std::string strip_trailing_slashes(std::string text) {
  while (!text.empty() && text.back() == '/') text.pop_back();
  return text;
}

bool segment_char_passes(unsigned char c) {
  if (c >= 0x80) return false;
  if (std::isalnum(c)) return true;
  static constexpr std::string_view kAllowed = "-._~!$&'()*+,;=:@";
  return kAllowed.find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::optional<std::string> voice_text(const Json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  auto found = object.find(std::string(key));
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return nonblank(found->get_ref<const std::string&>());
}

std::optional<std::string> first_voice_text(const Json& object, std::initializer_list<std::string_view> keys) {
  for (auto key : keys)
    if (auto text = voice_text(object, key)) return text;
  return std::nullopt;
}

Result<VoiceProviderSettings> voice_provider_settings_from(const Json& settings, const Json* payload) {
  static const Json kNone = Json::object();
  const Json& request = payload && payload->is_object() ? *payload : kNone;
  auto tts = resolve_route_model_config(settings, ModelRouteScope::VoiceTts, payload);
  auto clone = resolve_route_model_config(settings, ModelRouteScope::VoiceClone, payload);
  auto route_url = [](const std::optional<ResolvedModelRoute>& route) -> std::optional<std::string> {
    if (!route || is_blank(route->base_url)) return std::nullopt;
    return route->base_url;
  };
  auto route_key = [](const std::optional<ResolvedModelRoute>& route) -> std::optional<std::string> {
    if (!route || !route->api_key || is_blank(*route->api_key)) return std::nullopt;
    return route->api_key;
  };
  auto route_model = [](const std::optional<ResolvedModelRoute>& route) -> std::optional<std::string> {
    if (!route || is_blank(route->model)) return std::nullopt;
    return trim_text(route->model);
  };

  // The gateway and its key are the person's settings alone: a payload (the
  // model's, a local program's) names models, never the service, its
  // address or its key.
  VoiceProviderSettings out;
  std::optional<std::string> base = route_url(tts);
  if (!base) base = route_url(clone);
  if (!base) base = first_voice_text(settings, {"voice_endpoint", "tts_endpoint", "api_endpoint"});
  if (!base) base = resolve_official_base_url(settings);
  out.base_url = strip_trailing_slashes(trim_text(*base));
  if (out.base_url.empty()) return Error{kVoiceEndpointNotConfigured};

  std::optional<std::string> key = route_key(tts);
  if (!key) key = route_key(clone);
  if (!key) key = first_voice_text(settings, {"voice_api_key", "tts_api_key", "api_key"});
  if (!key) key = official_secret_for_url(settings, out.base_url, official_session_api_key(settings));
  if (key && !is_blank(*key)) out.api_key = trim_text(*key);

  std::optional<std::string> clone_model = first_voice_text(request, {"cloneModel", "clone_model"});
  if (!clone_model) clone_model = route_model(clone);
  if (!clone_model) clone_model = voice_text(settings, "voice_clone_model");
  out.clone_model = clone_model.value_or("");

  std::optional<std::string> tts_model =
      first_voice_text(request, {"ttsModel", "tts_model", "voiceTtsModel", "voice_tts_model"});
  if (!tts_model) tts_model = route_model(tts);
  if (!tts_model) tts_model = first_voice_text(settings, {"voice_tts_model", "tts_model"});
  out.tts_model = tts_model.value_or("");
  return out;
}

Result<VoiceProviderSettings> resolve_voice_provider_settings(const AppState& state, const Json* payload) {
  ZARVO_TRY_ASSIGN(Json settings, read_app_settings(state));
  return voice_provider_settings_from(settings, payload);
}

bool is_cosyvoice_model(std::string_view model) {
  return lowercase_trimmed(model).find("cosyvoice") != std::string::npos;
}

std::optional<std::string> payload_voice_id(const Json& payload) {
  return first_voice_text(payload, {"voiceId", "voice_id"});
}

std::optional<std::string> provider_voice_id(const Json& answer) {
  if (auto id = first_voice_text(answer, {"voice_id", "voiceId", "id", "value"})) return id;
  if (!answer.is_object()) return std::nullopt;
  auto data = answer.find("data");
  if (data == answer.end()) return std::nullopt;
  return first_voice_text(*data, {"voice_id", "voiceId", "id", "value"});
}

std::optional<bool> payload_write_back(const Json& payload) {
  if (!payload.is_object()) return std::nullopt;
  for (const char* key : {"writeBack", "write_back"}) {
    auto found = payload.find(key);
    if (found != payload.end() && found->is_boolean()) return found->get<bool>();
  }
  return std::nullopt;
}

std::string join_voice_url(std::string_view base, std::string_view path) {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  return std::string(base) + "/" + std::string(path);
}

std::string voice_item_url(std::string_view base, std::string_view voice_id) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string segment;
  for (unsigned char c : voice_id) {
    if (segment_char_passes(c)) {
      segment += static_cast<char>(c);
    } else {
      segment += '%';
      segment += kHex[c >> 4];
      segment += kHex[c & 15];
    }
  }
  return join_voice_url(base, "/audio/voices/" + segment);
}

Status delete_provider_voice(const VoiceProviderSettings& settings, std::string_view voice_id) {
  ZARVO_TRY_ASSIGN(VoiceHttpAnswer answer, voice_http_send({.method = "DELETE",
                                                            .url = voice_item_url(settings.base_url, voice_id),
                                                            .api_key = settings.api_key,
                                                            .time_limit = std::chrono::seconds(30)}));
  if (answer.status >= 200 && answer.status <= 299) return ok_status();
  return Error{"voice delete failed with HTTP " + voice_status_text(answer.status) + ": " +
               output_excerpt(answer.body)};
}

void log_voice_clone_event(LogLevel level, std::string_view event, std::string_view message, const Json& fields) {
  std::cerr << "[zarvo][voice_clone][" << event << "] " << message << " " << json_compact_text(fields) << "\n";
  log_event(LogSource::kHost, level, "voice_clone", std::string(event), std::string(message), fields);
}

std::string voice_sample_read_error(std::string_view path, std::string_view error) {
  return "failed to read voice sample " + std::string(path) + ": " + std::string(error);
}

}  // namespace zarvo
