// Recording a voice clip from the default microphone (PulseAudio's default
// source) into memory, and the WAV file made of it (libsndfile, in memory).
// At most one recording exists in the process; the capture runs on a thread
// of its own and nothing is written to disk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "media/capture_rules.h"

namespace zarvo {

// The five channels' replies.
Result<Json> start_microphone_recording();
// Keeps the audio (`discard` false) or throws it away.
Result<Json> finish_microphone_recording(bool discard);
Json microphone_capture_capability();

// The bytes of a 16-bit PCM WAV file, or the writer's text.
Result<std::string> encode_wav_pcm16(const std::vector<int16_t>& samples, uint32_t sample_rate, uint16_t channels);

}  // namespace zarvo
