// Torvane runner status (not built yet).
#include "torvane/torvane_runner_view.h"

namespace zarvo {

Status ensure_torvane_workspace_loaded(AppState& state) { return Error{"torvane workspace loading is not available yet"}; }

Result<Json> torvane_runner_status_view(const AppState& state) {
  return Error{"torvane runner status is not available yet"};
}

}  // namespace zarvo
