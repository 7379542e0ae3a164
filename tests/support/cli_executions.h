// A test's home for executions of the CLI runtime with real children: a
// state of its own, a work folder, requests in it, the wait for a run's
// completion and the runtime events of one run; no background run outlives
// the state it reports to.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app_state/app_state.h"
#include "cli_runtime/cli_execute.h"
#include "cli_runtime/cli_store.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo::testing {

class CliExecutionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    variables.set("SHELL", "/bin/sh");
    state = make_test_app_state(env, Json::object());
    work = env.root() / "work";
    std::filesystem::create_directories(work);
  }
  void TearDown() override {
    for (int i = 0; i < 500 && list_active_cli_executions().value() > 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  CliExecuteRequest request(std::vector<std::string> argv) {
    CliExecuteRequest r;
    r.argv = std::move(argv);
    r.cwd = work.string();
    r.session_id = "s1";
    return r;
  }
  // The stored record once it has finished (the watcher completes it).
  CliExecutionRecord wait_finished(const std::string& id) {
    for (int i = 0; i < 1500; ++i) {
      auto record = find_cli_execution(*state, id).value();
      if (record && record->status != CliExecutionStatus::kRunning) return *record;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "execution did not finish: " << id;
    return {};
  }
  // The runtime events of one execution once its final status has been sent:
  // a finished run is stored before it is verified and told of, so its
  // record can show it finished before that last event is out.
  std::vector<std::pair<std::string, Json>> events_once_told_finished(const std::string& id) {
    for (int i = 0; i < 1500; ++i) {
      auto events = events_of(id);
      for (const auto& [type, payload] : events)
        if (type == "runtime:cli-execution-status" && payload["reason"] != "process running in background")
          return events;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "no final status event for execution: " << id;
    return events_of(id);
  }
  // The runtime events of one execution: (type, payload).
  std::vector<std::pair<std::string, Json>> events_of(const std::string& id) {
    std::vector<std::pair<std::string, Json>> out;
    for (const auto& event : sink->named("runtime:event")) {
      Json envelope = event.payload();
      if (envelope["payload"].value("executionId", std::string()) == id)
        out.emplace_back(envelope["eventType"].get<std::string>(), envelope["payload"]);
    }
    return out;
  }
  TempEnv env;
  ScopedVariables variables;
  ScopedRecordingSink sink;
  std::unique_ptr<AppState> state;
  std::filesystem::path work;
};

}  // namespace zarvo::testing
