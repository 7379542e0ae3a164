// The torvane runner's started flag, until the runner exists.
#include "torvane/torvane_runtime_status.h"

namespace zarvo {

bool torvane_runtime_started(const AppState&) { return false; }

}  // namespace zarvo
