// The voice gateway of one request: its API root and bearer key, resolved
// afresh from the model routes, the legacy voice settings and the official
// service (never from the request), and its clone model and TTS model, which
// the request may name; and the small readers every voice
// operation shares (voice ids, the write-back flag, URLs, provider families,
// the deletion of one voice at the gateway and the clone log record).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"
#include "logging/log_record.h"
#include "subjects/subject_voice.h"

namespace zarvo {

struct VoiceProviderSettings {
  std::string base_url;
  std::optional<std::string> api_key;
  std::string clone_model;
  std::string tts_model;
};

inline constexpr const char* kVoiceEndpointNotConfigured = "voice gateway endpoint is not configured";

// `payload` names at most the models; null: the settings' models.
Result<VoiceProviderSettings> resolve_voice_provider_settings(const AppState& state, const Json* payload);
// The same over a copy of the settings.
Result<VoiceProviderSettings> voice_provider_settings_from(const Json& settings, const Json* payload);

bool is_cosyvoice_model(std::string_view model);

// The trimmed text of a key holding a non-blank string (object only).
std::optional<std::string> voice_text(const Json& object, std::string_view key);
std::optional<std::string> first_voice_text(const Json& object, std::initializer_list<std::string_view> keys);

// "voiceId", else "voice_id".
std::optional<std::string> payload_voice_id(const Json& payload);
// "voice_id", "voiceId", "id", "value" at the top, then inside "data".
std::optional<std::string> provider_voice_id(const Json& answer);
// "writeBack" when boolean, else "write_back" when boolean.
std::optional<bool> payload_write_back(const Json& payload);

std::string join_voice_url(std::string_view base, std::string_view path);
// The voice id as exactly one path segment under "/audio/voices/".
std::string voice_item_url(std::string_view base, std::string_view voice_id);

// DELETE of one voice (30 s); 2xx is success.
Status delete_provider_voice(const VoiceProviderSettings& settings, std::string_view voice_id);

// One "[zarvo][voice_clone][event] message {fields}" line on standard error
// and one host log record of category "voice_clone".
void log_voice_clone_event(LogLevel level, std::string_view event, std::string_view message, const Json& fields);

std::string voice_sample_read_error(std::string_view path, std::string_view error);

}  // namespace zarvo
