// The official account's tasks: the background refresh, of which at most one
// runs at a time, and the two start-up tasks, which report their own failures.
#include "commands/official/official_background_jobs.h"

#include <string>

#include "core/error_output.h"
#include "core/runtime.h"
#include "logging/logger.h"
#include "logging/redaction.h"

namespace zarvo {

namespace {

// A service's message may quote what it was sent; the error output is a log too.
constexpr size_t kErrorLineLimit = 2000;

void write_redacted_error_line(std::string_view prefix, const std::string& error) {
  write_error_line(std::string(prefix) + redact_text(error, kErrorLineLimit));
}

// Clears the running flag however the refresh ends.
class RunningFlagRelease {
 public:
  explicit RunningFlagRelease(std::atomic<bool>& flag) : flag_(flag) {}
  ~RunningFlagRelease() { flag_.store(false); }
  RunningFlagRelease(const RunningFlagRelease&) = delete;
  RunningFlagRelease& operator=(const RunningFlagRelease&) = delete;

 private:
  std::atomic<bool>& flag_;
};

}  // namespace

void run_official_background_refresh(AppState& state) {
  RunningFlagRelease release(state.official_refresh_running);
  Result<Json> refreshed = refresh_official_cached_data(state);
  // Being signed out is the normal state of many users, not a failure.
  if (!refreshed.ok() && refreshed.error_kind() != ErrorKind::NotFound)
    write_redacted_error_line("[Zarvo official refresh] ", refreshed.error());
}

bool start_official_refresh_task(AppState& state) {
  if (!claim_official_refresh(state)) return false;
  // The state waits for the task before it goes away.
  spawn_blocking_in(state.detached_work, [&state] { run_official_background_refresh(state); });
  return true;
}

bool claim_official_refresh(AppState& state) {
  bool idle = false;
  return state.official_refresh_running.compare_exchange_strong(idle, true);
}

void official_auth_bootstrap_task(AppState& state) {
  Result<Json> outcome = bootstrap_official_auth(state, "app-setup");
  if (outcome.ok() || outcome.error_kind() == ErrorKind::NotFound) return;
  const std::string& error = outcome.error();
  log_event(LogSource::kHost, LogLevel::kWarn, "auth", "startup.official_auth_bootstrap_failed",
            "[Zarvo official auth bootstrap] " + error, Json{{"error", error}});
}

void official_pricing_startup_task(AppState& state) {
  // Only the error output: a service without pricing is no fault of this run.
  if (Result<Json> pricing = refresh_official_pricing(state); !pricing.ok())
    write_redacted_error_line("[Zarvo official pricing] ", pricing.error());
}

}  // namespace zarvo
