// A clone request's sample file made ready for upload: found under the
// workspace (or the owner's folder of the subject library) and opened once
// through the workspace gate, uploaded as it is when the gateway takes its
// format, else converted by ffmpeg from that descriptor into a 24 kHz mono
// WAV in a private temporary folder; read whole from a descriptor and named.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app_state/app_state.h"
#include "core/result.h"
#include "media_providers/reference_media.h"

namespace zarvo {

struct VoiceSample {
  std::filesystem::path source_path;
  std::filesystem::path upload_path;
  std::string bytes;
  uint64_t expected_bytes = 0;
  std::string file_name;
  std::string mime_type;
};

// The sample is read through `files` (a job's gate), or else through the
// workspace's file gate.
Result<VoiceSample> prepare_voice_sample(AppState& state, std::string_view sample_text,
                                         const std::optional<std::string>& owner_id,
                                         const ReferenceFileGate& files = {});

// After the file name's last dot (not a leading one), trimmed, lower-cased.
std::string lowercase_extension(const std::filesystem::path& path);

}  // namespace zarvo
