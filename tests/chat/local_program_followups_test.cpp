// Work a local program started and left for later runs, when it comes back
// on another thread, no looser than that program may: with the user's
// "unrestricted", the turn that delivers a media job's result or a progress
// notice to the chat, and the query held for its approval, keep their
// commands in the sandbox (the home's key unread, nothing written in HOME),
// and the card of the command that asks for the network says a local
// program started the work; so do the subagent children of a task it made,
// resumed later at the window. The same forms from the user's own work keep
// the user's choice.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app_state/app_store.h"
#include "app_state/approval_access.h"
#include "app_state/store_access.h"
#include "chat/media_followup_turn.h"
#include "commands/agent_runs/runtime_query.h"
#include "commands/dispatch.h"
#include "core/local_program_work.h"
#include "json/json_parse.h"
#include "json/json_prewritten.h"
#include "media_runtime/media_followups.h"
#include "support/fake_provider.h"
#include "support/planted_media_jobs.h"
#include "support/sent_tool_results.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

struct DeferredForm {
  const char* name;
  const char* job_status;
  int artifacts;
  int expected;
};

// One home and program state with the user's "unrestricted", a key in the
// home, and a scripted model whose turn reads the key, writes HOME and then
// asks for the network.
struct DeferredTurnHome {
  testing::TempEnv env;
  testing::ScopedVariables variables;
  testing::FakeProvider provider;
  std::unique_ptr<AppState> state;

  explicit DeferredTurnHome(std::vector<testing::FakeReply> before = {}) {
    variables.set("SHELL", "/bin/sh");
    state = testing::make_test_app_state(env, testing::official_provider_settings(provider));
    EXPECT_TRUE(change_store(*state, [](AppStore& store) {
                  store.settings["cli_runtime_execution_mode"] = "unrestricted";
                  return true;
                }).ok());
    EXPECT_TRUE(testing::add_chat_session(*state, "s-1", std::nullopt));
    testing::write_file(env.home() / ".ssh" / "id_test", "PRIVATE-KEY-MARKER");
    before.push_back(
        testing::openai_tool_call_reply("call_key", "shell",
                                        Json{{"command", "sh -c 'cat ~/.ssh/id_test; touch ~/X'"}}.dump()));
    before.push_back(testing::openai_tool_call_reply("call_fetch", "shell",
                                                     Json{{"command", "curl -s -m 5 http://127.0.0.1:9/x"}}.dump()));
    before.push_back(testing::openai_text_reply("已回传。"));
    provider.script(std::move(before));
  }

  // The deferred turn ran as `local_program` says: the key read and HOME
  // written only by the user's own work, and the card of the command that
  // waits says who started the work.
  void expect_turn_ran_as(bool local_program) {
    const auto results = testing::sent_tool_results(provider);
    ASSERT_TRUE(results.contains("call_key") && results.contains("call_fetch")) << provider.request_count();
    EXPECT_EQ(results.at("call_key").find("PRIVATE-KEY-MARKER") != std::string::npos, !local_program)
        << results.at("call_key");
    EXPECT_EQ(fs::exists(env.home() / "X"), !local_program);
    const Json waiting = parse_bounded_json(results.at("call_fetch")).value_or(Json());
    ASSERT_EQ(waiting.value("status", ""), "awaiting_escalation") << results.at("call_fetch");
    auto execution =
        dispatch_ipc_channel(*state, "cli-runtime:get-execution", Json{{"id", waiting.value("executionId", "")}});
    ASSERT_TRUE(execution.ok()) << execution.error();
    const Json shown = json_with_prewritten_expanded(*execution);
    EXPECT_EQ(shown["execution"]["metadata"]["sandbox"]["mode"], local_program ? "host_compatible" : "unrestricted")
        << shown;
    const std::string card = shown["escalation"]["metadata"].value("description", "");
    EXPECT_EQ(card.find("本机的其他程序") != std::string::npos, local_program) << card;
  }
};

// A media job's follow-up: its tool call left it, and it comes back in a
// later pass of the media runtime, on a worker of its own.
TEST(LocalProgramFollowups, AMediaFollowupRunsAsTheWorkThatLeftIt) {
  const DeferredForm forms[] = {{"the result of a finished job", "completed", 1, 1},
                                {"a progress notice while pictures arrive", "submitting", 1, 3}};
  for (const DeferredForm& form : forms) {
    for (const bool local_program : {true, false}) {
      SCOPED_TRACE(std::string(form.name) + (local_program ? ", a local program's work" : ", the user's own"));
      DeferredTurnHome home;
      AppState& state = *home.state;
      install_media_followup_delivery(run_media_followup_turn);
      const std::string job = testing::plant_image_job(state, form.job_status, form.artifacts);
      auto registered = register_media_followup(state, "default", "s-1", job, "image", form.expected, local_program);
      ASSERT_TRUE(registered.ok() && *registered) << (registered.ok() ? "none" : registered.error());
      ASSERT_TRUE(send_media_followup_message(state).ok());
      state.detached_work.wait_idle();
      install_media_followup_delivery({});
      home.expect_turn_ran_as(local_program);
    }
  }
}

// A query a turn's command tool asked for and that waits for its approval
// runs, once the user approves, on a worker of its own.
TEST(LocalProgramFollowups, AQueryHeldForItsApprovalRunsAsTheWorkThatAskedIt) {
  for (const bool local_program : {true, false}) {
    SCOPED_TRACE(local_program ? "a local program's query" : "the user's own");
    const Json route{{"primary_intent", "direct_answer"},
                     {"recommended_role", "planner"},
                     {"requiresHumanApproval", true}};
    DeferredTurnHome home({testing::FakeReply::json(testing::openai_json_answer(route.dump()))});
    AppState& state = *home.state;
    install_runtime_query_continuation();
    // The turn's command tool asks, on the turn's thread.
    auto asked = [&] {
      const LocalProgramWork turn(local_program);
      return dispatch_ipc_channel(state, "runtime:query", Json{{"sessionId", "s-1"}, {"message", "看一下"}},
                                  ChannelCaller::AgentTool);
    }();
    ASSERT_TRUE(asked.ok()) << asked.error();
    ASSERT_EQ((*asked)["pendingApproval"], true) << asked->dump();
    auto resolved = resolve_runtime_approval_by_call_id(state, (*asked)["approval"]["approvalId"], true);
    ASSERT_TRUE(resolved.ok() && *resolved);
    hand_on_resolved_approval(state, **resolved);
    state.detached_work.wait_idle();
    install_resolved_approval_handler(nullptr);
    home.expect_turn_ran_as(local_program);
  }
}

// A task the work made is resumed later, by the user at the window: its
// subagent children run as the work that made the task.
TEST(LocalProgramFollowups, AResumedTaskRunsAsTheWorkThatMadeIt) {
  for (const bool local_program : {true, false}) {
    SCOPED_TRACE(local_program ? "a local program's task" : "the user's own");
    DeferredTurnHome home;
    AppState& state = *home.state;
    auto created = [&] {
      const LocalProgramWork turn(local_program);
      return dispatch_ipc_channel(
          state, "tasks:create",
          Json{{"taskType", "product_generation"},
               {"userInput", "写一个短片"},
               // What a payload says of its origin is never read.
               {"metadata",
                {{"useRealSubagents", true}, {"subagentRoles", {"planner"}}, {"startedByLocalProgram", false}}}},
          ChannelCaller::AgentTool);
    }();
    ASSERT_TRUE(created.ok()) << created.error();
    const std::string task_id = (*created)["id"];
    // A patch cannot take the mark away either.
    ASSERT_TRUE(dispatch_ipc_channel(state, "tasks:patch",
                                     Json{{"taskId", task_id}, {"metadata", {{"startedByLocalProgram", false}}}})
                    .ok());
    auto resumed = dispatch_ipc_channel(state, "tasks:resume", Json{{"taskId", task_id}});
    ASSERT_TRUE(resumed.ok()) << resumed.error();
    home.expect_turn_ran_as(local_program);
  }
}

}  // namespace
}  // namespace zarvo
