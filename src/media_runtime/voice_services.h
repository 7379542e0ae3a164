// What the speech and voice-clone tasks need of the voice subsystem: speech
// synthesis, voice cloning, the reading of a speech sequence request, and
// marking a subject's voice as failed. Synthesis and cloning are not part of
// this build yet and answer so; the jobs that need them end through their
// retry decision with that text.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

inline constexpr const char* kSpeechSynthesisNotAvailable = "speech synthesis not available";
inline constexpr const char* kVoiceCloneNotAvailable = "voice clone not available";

// {"success", "asset", "voiceId", "path", "relativePath"} of the written audio
// file; with `save_asset` its media asset is stored and the catalog written.
Result<Json> synthesize_speech(AppState& state, const Json& request, bool save_asset,
                               std::string_view provider_template);
// Synthesis as the voice subsystem hands it in (a test's synthesizer too);
// none installed: "speech synthesis not available".
using SpeechSynthesizer = std::function<Result<Json>(AppState&, const Json&, bool, std::string_view)>;
void install_speech_synthesizer(SpeechSynthesizer synthesizer);

// The clone result of a clone request (sample, owner asset, models).
Result<Json> clone_voice(AppState& state, const Json& request);

// The request's `segments` (1..50 objects, each with a non-blank input or
// text).
Result<std::vector<Json>> parse_speech_sequence_segments(const Json& request);
// The speech request of segment `index` (counted from 0) of a sequence.
Result<Json> parse_tts_options(const Json& request, const Json& segment, size_t index);

// Marks the voice of the subject with this id "failed" with the error (no
// change and success when no subject has the id).
Status mark_subject_voice_failed(AppState& state, std::string_view subject_id, std::string_view error);

}  // namespace zarvo
