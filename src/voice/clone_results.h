// A finished clone compared with what its subject records: whether the
// clone's job is still the subject's current one, the deletion at the
// gateway of the voice that loses (a stale clone's new voice, or the voice a
// new clone replaces), and the models and family stamped on a cloned voice.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"
#include "voice/voice_provider.h"

namespace zarvo {

void stamp_voice_models(Json& voice, std::string_view clone_model, std::string_view target_tts_model,
                        const Json& request);
Result<bool> is_subject_voice_job_current(AppState& state, std::string_view owner_id, std::string_view job_id,
                                          std::string_view target_tts_model);
void cleanup_stale_voice_clone(const VoiceProviderSettings& settings, std::string_view owner_id,
                               std::string_view target_tts_model, std::string_view job_id, const Json& voice);
void cleanup_replaced_voice(const VoiceProviderSettings& settings, std::string_view owner_id,
                            std::string_view target_tts_model, const std::optional<std::string>& previous_voice_id,
                            const Json& voice);
// The subject's voice id for the model, or none.
Result<std::optional<std::string>> current_subject_voice_id(AppState& state, std::string_view owner_id,
                                                            std::string_view target_tts_model);

}  // namespace zarvo
