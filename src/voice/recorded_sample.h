// A voice sample recorded in the window, kept as a WAV file in the
// workspace's voice sample folder so that a clone can start from it. The
// file is created under a name no other file has (never written over) and
// answered once its bytes are on disk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app_state/app_state.h"
#include "core/result.h"

namespace zarvo {

struct RecordedVoiceSample {
  std::filesystem::path path;
  // From the workspace root, "/"-separated.
  std::string relative_path;
  std::string file_name;
  uint64_t byte_length = 0;
};

// `audio_base64` is the recording's WAV file in standard base64; `file_name`,
// when given, is a plain ".wav" file name to keep (a taken one gets "-1",
// "-2", … before its extension), else "voice-sample-<ms>.wav" is chosen.
Result<RecordedVoiceSample> save_recorded_voice_sample(AppState& state, std::string_view audio_base64,
                                                       const std::optional<std::string>& file_name);

}  // namespace zarvo
