// Sending the torvane runner's status view.
#include "scheduler/runner_status_event.h"

#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "events/event_sink.h"
#include "app_state/torvane_runner_status.h"
#include "records/torvane_records.h"

namespace zarvo {

void emit_torvane_runner_status(const AppState& state) {
  auto runner = with_store(state, [](const AppStore& store) {
    return torvane_runner_status_text(store_torvane_state(store), runner_status_texts(store),
                                      torvane_state_generation(store));
  });
  if (runner.ok()) emit_event_text("torvane:runner-status", **runner);
}

}  // namespace zarvo
