// The scheduler's job definitions: unchanged while the scheduler is not built.
#include "scheduler/job_definitions.h"

namespace zarvo {

void sync_job_definitions(AppStore&) {}

}  // namespace zarvo
