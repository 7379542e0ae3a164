// What the speech and voice-clone tasks need of the voice subsystem: speech
// synthesis, voice cloning, the reading of a speech sequence request, and
// marking a subject's voice as failed. Synthesis and cloning talk to the
// voice gateway (src/voice); a failed run ends through the job's retry
// decision with its text.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"
#include "media_providers/reference_media.h"

namespace zarvo {

// {"success", "asset", "voiceId", "path", "relativePath"} of the written audio
// file; with `save_asset` its media asset is stored and the catalog written.
Result<Json> synthesize_speech(AppState& state, const Json& request, bool save_asset,
                               std::string_view provider_template);
// A synthesizer that stands in for the gateway (a test's); none installed:
// the voice gateway's synthesis.
using SpeechSynthesizer = std::function<Result<Json>(AppState&, const Json&, bool, std::string_view)>;
void install_speech_synthesizer(SpeechSynthesizer synthesizer);

// The clone result of a clone request (sample, owner asset, models); a
// job's sample read through `files` (the job's gate).
Result<Json> clone_voice(AppState& state, const Json& request, const ReferenceFileGate& files = {});

// The request's `segments` (1..50 objects, each with a non-blank input or
// text).
Result<std::vector<Json>> parse_speech_sequence_segments(const Json& request);
// The speech request of segment `index` (counted from 0) of a sequence.
Result<Json> parse_tts_options(const Json& request, const Json& segment, size_t index);

// Marks the voice of the subject with this id "failed" with the error (no
// change and success when no subject has the id).
Status mark_subject_voice_failed(AppState& state, std::string_view subject_id, std::string_view error);

}  // namespace zarvo
