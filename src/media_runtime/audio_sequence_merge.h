// Joining the speech segments of an audio sequence with ffmpeg: silent
// clips for the pauses, and the merge of the ordered files into the final
// file "generated/tts/<job id>-sequence.<ext>" of the workspace media folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "helpers/held_folder.h"

namespace zarvo {

std::vector<std::string> audio_codec_args(std::string_view extension);

// A silent 44.1 kHz mono clip `seconds` long in the job's work folder.
Result<std::filesystem::path> generate_sequence_silence(AppState& state, std::string_view job_id,
                                                        std::string_view extension, std::string_view name,
                                                        double seconds);

// The final file's relative and absolute path (its folder created).
Result<std::pair<std::string, std::filesystem::path>> speech_sequence_output_paths(AppState& state,
                                                                                   std::string_view job_id,
                                                                                   std::string_view extension);

// Joins the files in order into the final file (written beside it first, so
// a failed merge leaves nothing half written).
Result<std::pair<std::string, std::filesystem::path>> merge_audio_sequence(
    AppState& state, std::string_view job_id, const std::vector<std::filesystem::path>& files,
    std::string_view extension);

// The job's work folder, ".zarvo/media-runtime/audio-sequences/<job id>" of
// the workspace, made where missing and held beneath the workspace root (a
// link on the way refused with its reason); a job id that is no single name
// is refused.
Result<HeldFolder> audio_sequence_work_folder(AppState& state, std::string_view job_id);

}  // namespace zarvo
