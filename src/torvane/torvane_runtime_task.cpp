// The torvane side of a recorded runtime task (not available yet).
#include "torvane/torvane_runtime_task.h"

namespace zarvo {

std::optional<Json> torvane_runtime_task_payload(AppStore&, const std::string&) { return std::nullopt; }

}  // namespace zarvo
