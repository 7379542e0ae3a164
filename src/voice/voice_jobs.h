// What the voice channels make of their media jobs: how long a caller waits
// for one, and the answer of a finished speech job that points at its one
// final audio file.
#pragma once

#include <cstdint>

#include "json/json_write.h"

namespace zarvo {

inline constexpr int64_t kVoiceJobDefaultWaitMs = 1800000;

// "timeoutMs" as a JSON integer from 0 up, else 30 minutes.
int64_t voice_job_wait_ms(const Json& payload);
// The last "audio" artifact as "finalAudio" with the count of segment
// artifacts; the view unchanged without one.
Json shape_speech_job_answer(const Json& view);

}  // namespace zarvo
