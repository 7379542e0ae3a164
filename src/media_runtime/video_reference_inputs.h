// The reference media of a video request: local files inlined as data URLs
// before a submission to the official service (only files the workspace or
// the window's file scope admits), and the diagnostics event that describes
// each reference without holding its contents.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"
#include "media_runtime/media_job_records.h"
#include "media_providers/reference_media.h"

namespace zarvo {

// A local reference as "data:<type>;base64,…"; web and data URLs, and what
// names no local file `gate` admits (the job's, `job_reference_gate`),
// unchanged.
Result<std::string> inline_video_reference(std::string_view reference, const ReferenceFileGate& gate);
Status inline_reference_list(Json& request, std::string_view key, const ReferenceFileGate& gate);
Status inline_reference_field(Json& request, std::string_view key, const ReferenceFileGate& gate);

// What a reference is, without its text: kind, hashes, sizes (a local file's
// only where `gate` admits it, read from the file opened).
Json describe_media_reference(const std::optional<std::string>& reference, const ReferenceFileGate& gate);

// Records the "provider_reference_diagnostics" event of a submission.
Status prepare_video_reference_inputs(AppState& state, const MediaJobRecord& job, std::string_view endpoint,
                                      std::string_view mode, const Json& request, const Json& prepared,
                                      const Json& body);

}  // namespace zarvo
