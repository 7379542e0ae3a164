// The torvane runner's status view of the store.
#include "torvane/torvane_runner_view.h"

#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "app_state/torvane_runner_status.h"

namespace zarvo {

Result<Json> torvane_runner_status_view(const AppState& state) {
  return with_store(state,
                    [](const AppStore& store) { return torvane_runner_status_json(store_torvane_state(store)); });
}

}  // namespace zarvo
