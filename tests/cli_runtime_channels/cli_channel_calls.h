// Calls of the "cli-runtime:" family as a given caller, for the channel
// tests: the answer (a failure is a test failure) or the failure's text.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>

#include "cli_runtime/cli_execute.h"
#include "commands/channel_table.h"
#include "commands/family_routers.h"

namespace zarvo::testing {

inline Json cli_done(AppState& state, std::string_view channel, const Json& payload,
                     ChannelCaller caller = ChannelCaller::Window) {
  ChannelOutcome outcome = route_family(kCliRuntimeFamily, state, channel, payload, caller);
  if (auto* failed = std::get_if<ChannelFailed>(&outcome)) ADD_FAILURE() << channel << ": " << failed->message;
  auto* answer = std::get_if<ChannelDone>(&outcome);
  return answer ? answer->value : Json();
}

inline std::string cli_failed(AppState& state, std::string_view channel, const Json& payload,
                              ChannelCaller caller = ChannelCaller::Window) {
  ChannelOutcome outcome = route_family(kCliRuntimeFamily, state, channel, payload, caller);
  auto* failed = std::get_if<ChannelFailed>(&outcome);
  return failed ? failed->message : std::string("(not failed)");
}

// No background run outlives the state it reports to.
inline void wait_background_runs_end() {
  for (int i = 0; i < 500 && list_active_cli_executions().value() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

}  // namespace zarvo::testing
