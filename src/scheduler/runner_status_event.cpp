// Sending the torvane runner's status view.
#include "scheduler/runner_status_event.h"

#include <chrono>
#include <map>
#include <memory>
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

// The sends of one state's status view.
struct StatusSends {
  std::mutex lock;
  // A send is coming whose view is not built yet.
  bool due = false;
  // A view is being built and sent.
  bool going = false;
  // Asked for while one went: one more follows.
  bool again = false;
  // Held while a view is built and written, so that the views go out in the
  // order they were built, the newest last.
  std::mutex sending;
};

// One per state, kept for the process's life: a state's sends are over when
// it ends (they run in its scheduler's passes), so a state made later at the same
// address finds them idle.
StatusSends& sends_of(const AppState& state) {
  static std::mutex registry_lock;
  static auto* registry = new std::map<const AppState*, std::unique_ptr<StatusSends>>;
  std::lock_guard guard(registry_lock);
  std::unique_ptr<StatusSends>& sends = (*registry)[&state];
  if (!sends) sends = std::make_unique<StatusSends>();
  return *sends;
}

void send_status_view(const AppState& state, StatusSends& sends) {
  std::lock_guard sending(sends.sending);
  auto runner = with_store(state, [](const AppStore& store) {
    return torvane_runner_status_text(store_torvane_state(store), runner_status_texts(store),
                                      torvane_state_generation(store));
  });
  if (runner.ok()) emit_event_text("torvane:runner-status", **runner);
}

// Waits out the moment, sends the view, and again while asks came meanwhile.
void send_when_due(AppState& state, StatusSends& sends) {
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

void emit_torvane_runner_status(const AppState& state) { send_status_view(state, sends_of(state)); }

void send_torvane_runner_status_soon(AppState& state) {
  StatusSends& sends = sends_of(state);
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
