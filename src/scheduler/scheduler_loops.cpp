// The tick on a timerfd of CLOCK_REALTIME watched by the task pool, the
// dispatch on demand, both as passes of the scheduler's task group.
#include "scheduler/scheduler_loops.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

#include <asio/posix/stream_descriptor.hpp>

#include "app_state/store_access.h"
#include "core/runtime.h"
#include "events/runtime_events.h"
#include "helpers/time_ids.h"
#include "logging/host_log.h"
#include "memory/memory_maintenance.h"
#include "scheduler/execution_outcomes.h"
#include "scheduler/job_runs.h"
#include "scheduler/runner_status_event.h"
#include "scheduler/scheduler_tick.h"

namespace zarvo {

namespace {

// A pass computed for now comes this much later, so a moment that no pass
// can settle never turns the tick into a busy loop.
constexpr int64_t kShortestTickSleepMs = 50;

}  // namespace

struct SchedulerLoopHandles {
  AppState& state;
  std::atomic<bool> stop{false};
  int lock_fd = -1;
  int timer_fd = -1;
  asio::posix::stream_descriptor timer;
  // Set by a wake while a tick pass runs, so its end does not sleep it away.
  std::atomic<bool> tick_requested{false};
  std::atomic<bool> dispatch_requested{false};
  std::atomic<bool> dispatch_running{false};
  bool start_up = true;
  bool clock_moved = true;
  int64_t last_now = 0;

  SchedulerLoopHandles(AppState& s, int lock, int fd)
      : state(s), lock_fd(lock), timer_fd(fd), timer(Runtime::global().task_pool().get_executor(), fd) {}
  ~SchedulerLoopHandles() {
    std::error_code ignored;
    timer.close(ignored);
    if (lock_fd >= 0) ::close(lock_fd);
  }
};

namespace {

using Handles = std::shared_ptr<SchedulerLoopHandles>;

void arm_timer_at(SchedulerLoopHandles& loops, int64_t at_ms) {
  itimerspec when{};
  if (at_ms <= 0) at_ms = 1;
  when.it_value.tv_sec = at_ms / 1000;
  when.it_value.tv_nsec = (at_ms % 1000) * 1'000'000;
  ::timerfd_settime(loops.timer_fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &when, nullptr);
}

void wait_for_tick(const Handles& loops);

void run_tick_pass(const Handles& loops, bool clock_set) {
  AppState& state = loops->state;
  loops->tick_requested.store(false);
  SchedulerTickContext context;
  context.now = now_millis();
  context.start_up = loops->start_up;
  context.clock_moved = loops->clock_moved || clock_set || context.now < loops->last_now;
  context.trim = state.scheduler.trim_due.exchange(false);
  auto finished =
      state.scheduler.finished_definitions.with([](std::set<std::string>& ids) { return std::exchange(ids, {}); });
  if (finished.ok()) context.trim_definitions = std::move(*finished);
  else context.trim = true;
  // A run killed after it finished is finished from what it left, before
  // the lost leases are retried.
  if (context.start_up) (void)finish_lost_runs_that_finished(state);
  // Until the queued runs are told, none is leased.
  std::unique_lock told(queued_runs_told_lock());
  auto changed = change_store(state, [&](AppStore& store) -> StoreChange<bool> {
    auto step =
        state.scheduler.in_flight.with([&](RunsInFlight& runs) { return tick_scheduler_store(store, context, runs); });
    bool did = step.ok() && *step;
    return {did, did};
  });
  loops->start_up = false;
  loops->clock_moved = false;
  loops->last_now = context.now;
  if (changed.ok() && *changed) {
    send_torvane_runner_status_soon(state);
    for (const auto& id : context.enqueued)
      emit_runtime_checkpoint(state, id, std::nullopt, "task.enqueued", "Scheduled task enqueued",
                              Json{{"executionId", id}, {"trigger", "scheduler"}});
  }
  told.unlock();
  if (!context.enqueued.empty() || context.requeued) wake_scheduler(state);
  if (context.maintenance_due && !loops->stop.load()) {
    (void)run_memory_maintenance(state, "periodic");
    int64_t now = now_millis();
    auto deferred = change_store(state, [&](AppStore& store) -> StoreChange<int64_t> {
      bool moved = defer_stale_maintenance(store, now);
      return {next_scheduler_pass_at(store, now, {}), moved};
    });
    if (deferred.ok()) context.next_pass_at = std::min(context.next_pass_at, *deferred);
    send_torvane_runner_status_soon(state);
  }
  if (loops->stop.load()) return;
  int64_t next = std::max(context.next_pass_at, now_millis() + kShortestTickSleepMs);
  if (loops->tick_requested.load()) next = 1;
  arm_timer_at(*loops, next);
  // A stop that came after the look above armed the timer before this did.
  if (loops->stop.load()) arm_timer_at(*loops, 1);
  wait_for_tick(loops);
}

void wait_for_tick(const Handles& loops) {
  auto ticket = std::make_shared<TaskGroup::Ticket>(loops->state.scheduler.passes.enter());
  loops->timer.async_wait(asio::posix::stream_descriptor::wait_read, [loops, ticket](const std::error_code& error) {
    if (error || loops->stop.load()) return;
    uint64_t expirations = 0;
    bool clock_set = false;
    if (::read(loops->timer_fd, &expirations, sizeof expirations) < 0) clock_set = errno == ECANCELED;
    spawn_blocking_in(loops->state.scheduler.passes, [loops, clock_set] {
      if (!loops->stop.load()) run_tick_pass(loops, clock_set);
    });
  });
}

void run_dispatch_pass(const Handles& loops) {
  AppState& state = loops->state;
  do {
    loops->dispatch_requested.store(false);
    auto budget = with_store(state, [](const AppStore& store) { return execution_dispatch_budget(store); });
    int64_t runs = budget.ok() ? *budget : 0;
    for (int64_t i = 0; i < runs && !loops->stop.load(); ++i) {
      auto ran = run_guarded([&]() -> Result<std::optional<Json>> { return run_job_execution(state, std::nullopt); });
      if (!ran.ok() || !ran->has_value()) break;
    }
    loops->dispatch_running.store(false);
    // A wake that came while the pass ran gets its pass now, unless another
    // took it up meanwhile.
  } while (loops->dispatch_requested.load() && !loops->stop.load() && !loops->dispatch_running.exchange(true));
}

void request_dispatch(const Handles& loops) {
  loops->dispatch_requested.store(true);
  if (loops->dispatch_running.exchange(true)) return;
  spawn_blocking_in(loops->state.scheduler.passes, [loops] {
    if (loops->stop.load()) {
      loops->dispatch_running.store(false);
      return;
    }
    run_dispatch_pass(loops);
  });
}

Handles running_loops(const AppState& state) {
  auto loops = const_cast<AppState&>(state).scheduler.loops.with([](Handles& slot) { return slot; });
  return loops.ok() ? *loops : nullptr;
}

void stop_handles(const Handles& loops) {
  if (!loops) return;
  loops->stop.store(true);
  // Fires the timer, whose handler sees the stop and ends the tick's wait.
  arm_timer_at(*loops, 1);
}

std::atomic<bool>& second_scheduler_logged() {
  static std::atomic<bool> logged{false};
  return logged;
}

}  // namespace

Status start_scheduler_loops(AppState& state) {
  auto started = state.scheduler.loops.with([&](Handles& slot) -> Result<Handles> {
    if (slot) return Handles();
    std::filesystem::path lock_path = state.store_path.parent_path() / "scheduler.lock";
    int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_fd < 0) return Error{"scheduler.lock: " + std::string(std::strerror(errno))};
    if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(lock_fd);
      if (!second_scheduler_logged().exchange(true))
        log_debug(state, "[scheduler] another scheduler serves this home; this one starts no loops");
      return Handles();
    }
    int timer_fd = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (timer_fd < 0) {
      ::close(lock_fd);
      return Error{"scheduler timer: " + std::string(std::strerror(errno))};
    }
    slot = std::make_shared<SchedulerLoopHandles>(state, lock_fd, timer_fd);
    return slot;
  });
  if (!started.ok()) return Error{started.error()};
  if (!started->ok()) return Error{started->error()};
  Handles loops = **started;
  if (!loops) return {};
  arm_timer_at(*loops, 1);
  wait_for_tick(loops);
  request_dispatch(loops);
  return {};
}

void stop_scheduler_loops(AppState& state) {
  auto taken = state.scheduler.loops.with([](Handles& slot) { return std::exchange(slot, nullptr); });
  if (taken.ok()) stop_handles(*taken);
}

bool scheduler_loops_running(const AppState& state) { return running_loops(state) != nullptr; }

void wake_scheduler(AppState& state) {
  Handles loops = running_loops(state);
  if (!loops || loops->stop.load()) return;
  loops->tick_requested.store(true);
  arm_timer_at(*loops, 1);
  request_dispatch(loops);
}

SchedulerRuntimeState::~SchedulerRuntimeState() {
  auto taken = loops.with([](Handles& slot) { return std::exchange(slot, nullptr); });
  if (taken.ok()) stop_handles(*taken);
  // `passes` is destroyed next and waits for the passes under way.
}

}  // namespace zarvo
