// The media job database as other subsystems read it. The media job store is
// not built yet: its database cannot be opened and no job can be listed or
// loaded, and every call says so.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "app_state/app_state.h"
#include "core/result.h"

namespace zarvo {

// An open connection to "media_jobs.sqlite" of the current workspace.
struct MediaJobsDb;

// Opens (creating and migrating when needed) the current workspace's media
// job database.
Result<std::shared_ptr<MediaJobsDb>> open_media_jobs_db(const AppState& state);

// The media job views matching `request` ("kind", "status", "source",
// "queueMode", "includeArchived", "limit", ...), newest update first, under
// "items".
Result<Json> list_media_jobs(const AppState& state, const Json& request);

// One job's media job view, null when no job has that id.
Result<Json> load_media_job_view(MediaJobsDb& db, std::string_view job_id);

}  // namespace zarvo
