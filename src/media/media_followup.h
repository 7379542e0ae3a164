// Follow-ups of background media jobs: a job submitted from a chat session
// whose finished pictures or video are later posted into that session. The
// media job runtime that watches jobs and posts their results is not part of
// this build yet, so registering answers plainly that follow-ups are not
// available; callers carry that answer in their result.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

// The registered follow-up, none when nothing was registered, or the reason.
Result<std::optional<Json>> register_media_followup(AppState& state, const std::string& runtime_mode,
                                                    const std::string& session_id, const std::string& job_id,
                                                    const std::string& kind, int64_t expected_count);

inline constexpr const char* kMediaFollowupsNotAvailable = "media follow-ups not available";

}  // namespace zarvo
