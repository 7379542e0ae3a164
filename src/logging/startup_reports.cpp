// The start-up's report step.
#include "logging/startup_reports.h"

#include <chrono>
#include <thread>

#include "core/runtime.h"
#include "events/event_sink.h"
#include "logging/logger.h"
#include "logging/logs_channels.h"

namespace zarvo {

namespace {

// The window installs its sink only once the window is built, which takes a
// second or two on a slow machine; past this the event would go nowhere anyway.
constexpr auto kSinkWait = std::chrono::seconds(30);
constexpr auto kSinkPoll = std::chrono::milliseconds(10);

// Start-up has no signal for "the shell listens now"; the sink appearing is it.
void wait_for_event_sink() {
  auto until = std::chrono::steady_clock::now() + kSinkWait;
  while (!current_event_sink() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(kSinkPoll);
}

}  // namespace

void start_pending_report_check(AppState& state) {
  auto logger = current_logger();
  if (!logger || !logger->previous_unclean_shutdown) return;
  spawn_blocking([&state] {
    wait_for_event_sink();
    announce_pending_diagnostic_report(state);
  });
}

}  // namespace zarvo
