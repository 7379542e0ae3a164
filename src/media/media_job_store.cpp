// The media job database until the media job store exists.
#include "media/media_job_store.h"

namespace zarvo {

namespace {
constexpr const char* kNotAvailable = "media job store not available";
}  // namespace

Result<std::shared_ptr<MediaJobsDb>> open_media_jobs_db(const AppState&) { return Error{kNotAvailable}; }

Result<Json> list_media_jobs(const AppState&, const Json&) { return Error{kNotAvailable}; }

Result<Json> load_media_job_view(MediaJobsDb&, std::string_view) { return Error{kNotAvailable}; }

}  // namespace zarvo
