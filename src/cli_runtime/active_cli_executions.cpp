// The active CLI execution registry, until the executor exists.
#include "cli_runtime/active_cli_executions.h"

namespace zarvo {

Result<size_t> list_active_cli_executions() { return size_t{0}; }

}  // namespace zarvo
