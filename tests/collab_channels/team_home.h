// A home for the team runtime's channel tests: an application state with a
// recording event sink, channel calls by caller, and the runtime events of a
// kind.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app_state/store_save.h"
#include "commands/dispatch.h"
#include "json/json_prewritten.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo::testing {

struct TeamHome {
  TempEnv env;
  std::unique_ptr<AppState> state = make_test_app_state(env, Json::object());
  ScopedRecordingSink sink;

  ~TeamHome() {
    if (state) wait_for_store_writer(*state, std::chrono::seconds(30));
  }
  // The answer as a tree: pre-written parts (a listing's records) expanded.
  Result<Json> call(std::string_view channel, Json payload, ChannelCaller caller = ChannelCaller::Window) {
    Result<Json> answer = dispatch_ipc_channel(*state, channel, payload, caller);
    if (!answer.ok()) return answer;
    return json_with_prewritten_expanded(std::move(answer).value());
  }
  Json ok(std::string_view channel, Json payload) {
    auto r = call(channel, std::move(payload));
    EXPECT_TRUE(r.ok()) << channel << ": " << (r.ok() ? "" : r.error());
    return r.ok() ? *r : Json();
  }
  // The envelopes of the runtime events whose type starts with `prefix`, in order.
  std::vector<Json> runtime_events(std::string_view prefix) {
    std::vector<Json> out;
    for (const auto& e : sink->named("runtime:event")) {
      Json envelope = e.payload();
      if (envelope["eventType"].get<std::string>().starts_with(prefix)) out.push_back(envelope);
    }
    return out;
  }
};

}  // namespace zarvo::testing
