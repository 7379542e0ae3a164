// Sending the torvane runner's status view.
#include "scheduler/runner_status_event.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "core/runtime.h"
#include "events/event_sink.h"
#include "app_state/torvane_runner_status.h"
#include "records/torvane_records.h"

namespace zarvo {

namespace {

// How long a send asked for waits for the asks that follow it.
constexpr std::chrono::milliseconds kStatusSendMoment{25};

void send_status_view(const AppState& state, RunnerStatusSends& sends) {
  std::lock_guard sending(sends.sending);
  auto runner = with_store(state, [](const AppStore& store) {
    return torvane_runner_status_text(store_torvane_state(store), runner_status_texts(store),
                                      torvane_state_generation(store));
  });
  if (runner.ok()) emit_event_text("torvane:runner-status", **runner);
}

// Waits out the moment, sends the view, and again while asks came meanwhile.
void send_when_due(AppState& state, RunnerStatusSends& sends) {
  for (;;) {
    std::this_thread::sleep_for(kStatusSendMoment);
    {
      std::lock_guard guard(sends.lock);
      sends.due = false;
      sends.going = true;
      sends.again = false;
    }
    send_status_view(state, sends);
    std::lock_guard guard(sends.lock);
    sends.going = false;
    if (!sends.again) return;
    sends.again = false;
    sends.due = true;
  }
}

}  // namespace

void emit_torvane_runner_status(const AppState& state) { send_status_view(state, state.scheduler.status_sends); }

void send_torvane_runner_status_soon(AppState& state) {
  RunnerStatusSends& sends = state.scheduler.status_sends;
  {
    std::lock_guard guard(sends.lock);
    if (sends.due) return;
    if (sends.going) {
      sends.again = true;
      return;
    }
    sends.due = true;
  }
  // In the group of the scheduler's passes: a run that asks as it ends holds
  // that group, so the send is waited for with it, before the state goes.
  spawn_blocking_in(state.scheduler.passes, [&state, &sends] { send_when_due(state, sends); });
}

}  // namespace zarvo
