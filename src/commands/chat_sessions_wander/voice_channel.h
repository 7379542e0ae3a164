// "chat:transcribe-audio": a recording from the composer turned into text by
// the configured speech-to-text service.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

Result<Json> chat_transcribe_audio(AppState& state, const Json& payload);

}  // namespace zarvo
