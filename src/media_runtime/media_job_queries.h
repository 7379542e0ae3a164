// The read side of the media job store: lists of job views, the compact
// summaries of the job panels, one job's artifacts, and a check that the
// store opens.
#pragma once

#include <cstdint>
#include <string_view>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"
#include "media_runtime/media_job_records.h"

namespace zarvo {

// {"success": true, "items": [views]}, newest update first; filters "kind",
// "status", "source", "queueMode", "manuscriptPath", "videoProjectPath",
// "ownerSessionId", "includeArchived", "limit" (1..300, default 100).
Result<Json> list_media_jobs(const AppState& state, const Json& payload);
// The same as summaries (no path filters; "limit" 1..200, default 50), the
// items pre-written (json/json_prewritten.h): code in the process reads
// json_with_prewritten_expanded of the answer.
Result<Json> list_media_job_summaries(const AppState& state, const Json& payload);
Result<Json> get_media_job_artifacts(const AppState& state, std::string_view job_id);
Result<Json> load_media_job_view_by_id(const AppState& state, std::string_view job_id);
Status check_media_jobs_db(const AppState& state);

}  // namespace zarvo
