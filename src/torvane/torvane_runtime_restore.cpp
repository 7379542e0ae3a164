// The torvane agent's start-up answers while its profile store and runtime are not built.
#include "torvane/torvane_runtime_restore.h"

namespace zarvo {

Status ensure_torvane_profile() { return Error{"torvane profile not available"}; }

Status restore_torvane_runtime(AppState&) { return Error{"torvane runtime not available"}; }

}  // namespace zarvo
