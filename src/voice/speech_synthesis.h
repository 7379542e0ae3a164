// Speech synthesis: one speech request spoken by the voice gateway, the audio
// written under the media folder's "generated/tts/", described as a media
// asset and, when asked, recorded in the media library.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"
#include "records/media_asset_records.h"

namespace zarvo {

// {"success", "asset", "voiceId", "path", "relativePath"}.
Result<Json> synthesize_gateway_speech(AppState& state, const Json& request, bool record_asset,
                                       std::string_view provider_template);

struct SpeechAudio {
  std::string bytes;
  std::string extension;
};
Result<SpeechAudio> read_speech_response(const std::optional<std::string>& content_type, const std::string& body,
                                         std::string_view requested_format);

std::string default_speech_title(std::string_view text);
std::optional<std::string> audio_setting_format(const Json& request);
inline std::string default_speech_format() { return "mp3"; }
std::optional<Json> speech_product_binding(const Json& request);

// The asset first in the store's media assets (then prune, then one save).
Status save_generated_audio_asset(AppState& state, const MediaAssetRecord& asset);

}  // namespace zarvo
