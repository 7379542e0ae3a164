// The runtime events of executions and installs as the front end receives
// them: the 15 payload keys, tool names, blank reasons and chunks, and the
// envelope's ids.
#include <gtest/gtest.h>

#include "cli_runtime/cli_events.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

TEST(CliEvents, PayloadsAndEnvelopes) {
  testing::TempEnv env;
  testing::ScopedRecordingSink sink;
  auto state = testing::make_test_app_state(env, Json::object());
  CliExecutionRecord execution;
  execution.id = "cli-exec-1";
  execution.session_id = "s1";
  execution.task_id = "t1";
  execution.command = {"git", "status"};
  Json payload = cli_execution_event_payload(execution);
  EXPECT_EQ(payload.size(), 15u);
  EXPECT_TRUE(payload["tool"].is_null());
  EXPECT_EQ(payload["toolName"], "git");
  EXPECT_EQ(payload["argv"], payload["command"]);
  EXPECT_TRUE(payload["exitCode"].is_null());
  execution.command.clear();
  EXPECT_EQ(cli_execution_event_payload(execution)["toolName"], "cli");
  execution.tool_id = "cli-tool-git";
  EXPECT_EQ(cli_execution_event_payload(execution)["toolName"], "cli-tool-git");

  emit_cli_execution_started(*state, execution);
  emit_cli_execution_status(*state, execution, std::nullopt);
  emit_cli_execution_status(*state, execution, std::string("  "));
  emit_cli_execution_status(*state, execution, std::string(" done "));
  emit_cli_execution_log(*state, execution, "stdout", "\n\r\n");
  emit_cli_execution_log(*state, execution, "stderr", " x\n");
  emit_cli_install_started(*state, std::nullopt, std::nullopt, std::nullopt, "cli-install-1", std::nullopt, "rg",
                           CliInstallMethod::kCargo, " ripgrep ");
  std::vector<Json> envelopes;
  for (const auto& event : sink->named("runtime:event")) envelopes.push_back(event.payload());
  ASSERT_EQ(envelopes.size(), 6u);
  EXPECT_EQ(envelopes[0]["eventType"], "runtime:cli-execution-started");
  EXPECT_EQ(envelopes[0]["sessionId"], "s1");
  EXPECT_EQ(envelopes[0]["taskId"], "t1");
  for (int i : {1, 2}) {
    EXPECT_TRUE(envelopes[i]["payload"]["reason"].is_null());
    EXPECT_TRUE(envelopes[i]["payload"]["summary"].is_null());
    EXPECT_TRUE(envelopes[i]["payload"].contains("summary"));
  }
  EXPECT_EQ(envelopes[3]["payload"]["reason"], " done ");
  EXPECT_EQ(envelopes[4]["eventType"], "runtime:cli-execution-log");
  EXPECT_EQ(envelopes[4]["payload"],
            (Json{{"executionId", "cli-exec-1"}, {"environmentId", ""}, {"stream", "stderr"}, {"content", " x\n"}}));
  EXPECT_EQ(envelopes[5]["eventType"], "runtime:cli-install-started");
  EXPECT_TRUE(envelopes[5]["sessionId"].is_null());
  EXPECT_EQ(envelopes[5]["payload"]["spec"], "ripgrep");
  EXPECT_EQ(envelopes[5]["payload"]["installMethod"], "cargo");
}

}  // namespace
}  // namespace zarvo
