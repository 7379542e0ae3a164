// The process-wide registry of running CLI executions. The CLI runtime's
// executor is not built yet, so the registry is always empty.
#pragma once

#include <cstddef>

#include "core/result.h"

namespace zarvo {

// The number of active executions, or "active cli execution registry is poisoned".
Result<size_t> list_active_cli_executions();

}  // namespace zarvo
