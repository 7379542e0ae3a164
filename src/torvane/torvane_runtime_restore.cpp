// The torvane agent's start-up answer while its runtime is not built.
#include "torvane/torvane_runtime_restore.h"

namespace zarvo {

Status restore_torvane_runtime(AppState&) { return Error{"torvane runtime not available"}; }

}  // namespace zarvo
