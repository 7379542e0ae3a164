// Voice cloning: a sample (a local file, or a key the gateway already holds)
// uploaded to the gateway's clone endpoint with the clone model and the TTS
// model the voice is for; the cloned voice recorded on its subject, and the
// voice that loses deleted at the gateway.
#pragma once

#include <optional>
#include <string>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"
#include "media_providers/reference_media.h"

namespace zarvo {

inline constexpr const char* kCloneRequiresSample = "voice.clone requires samplePath";

// {"success", ["stale"], "voice", "ownerAssetId", "samplePath" | "sampleFileKey", "raw"}.
// A stored job's clone reads its sample through `files` (the job's gate).
Result<Json> clone_gateway_voice(AppState& state, const Json& payload, const ReferenceFileGate& files = {});
Result<Json> parse_clone_response(const Json& answer, const std::optional<std::string>& fallback_name);

}  // namespace zarvo
