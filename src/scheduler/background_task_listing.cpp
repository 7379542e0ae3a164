// The scheduler's answers while it is not built.
#include "scheduler/background_task_listing.h"

namespace zarvo {

std::vector<Json> list_background_tasks(const AppStore&, bool) { return {}; }

}  // namespace zarvo
