// Which TTS model may speak which voice: the model the subject library binds
// to a voice, and the refusal of combinations that cannot work (a voice bound
// to another model, a system voice for CosyVoice, a subject voice without a
// CosyVoice mapping).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

std::optional<std::string> subject_voice_tts_model(AppState& state, std::string_view voice_id);
// Nothing when the model may speak the voice, else the refusal.
std::optional<std::string> check_speech_voice(AppState& state, const Json& request, std::string_view voice_id,
                                              std::string_view model);

}  // namespace zarvo
