// One child against the scripted provider: its prompt, the log lines with
// their previews, the generation in its own session, the recorded output
// with its review docket, the events, and a failed generation that records
// and sends nothing more.
#include "subagents/child_runtime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/store_save.h"
#include "collab/collab_sessions.h"
#include "support/fake_provider.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

using testing::FakeProvider;
using testing::FakeReply;

TEST(SubagentChildPrompt, SevenLinesAndTheirJson) {
  const std::string first = subagent_child_prompt("写脚本", "用户的话", std::nullopt, {});
  EXPECT_EQ(first,
            "Use your Subagent Role Overlay for role scope, allowed tools, handoff contract, and output schema.\n"
            "Goal: 写脚本\n"
            "User input: 用户的话\n"
            "Task context JSON: {}\n"
            "Prior outputs: []\n"
            "Return strict JSON only with fields summary, artifact, handoff, risks, issues, approved, "
            "learningCandidates.\n"
            "For Torvane tasks, follow the node outputSchema and requiredArtifacts exactly; put the user-facing "
            "deliverable in artifact, keep handoff concise, and propose learningCandidates only when your role "
            "contract asks for them.");
  SubagentOutput prior;
  prior.role_id = "planner";
  prior.summary = "计划";
  prior.status = "completed";
  const std::string later = subagent_child_prompt("g", "u", Json{{"node", {{"id", "n"}}}}, {prior});
  EXPECT_NE(later.find("Task context JSON: {\n  \"node\": {\n    \"id\": \"n\"\n  }\n}\n"), std::string::npos);
  EXPECT_NE(later.find("Prior outputs: [\n  {\n    \"roleId\": \"planner\",\n    \"summary\": \"计划\","),
            std::string::npos);
}

TEST(SubagentChildPrompt, ModelSummaryAndLogLines) {
  EXPECT_EQ(subagent_model_summary(nullptr), "none");
  EXPECT_EQ(subagent_model_summary("text"), "none");
  EXPECT_EQ(subagent_model_summary(Json::object()),
            "baseURL= | modelName= | protocol= | apiKeyPresent=false | reasoningEffort=");
  EXPECT_EQ(subagent_model_summary(Json{{"apiKey", "   "}, {"modelName", 3}}),
            "baseURL= | modelName= | protocol= | apiKeyPresent=false | reasoningEffort=");
  const std::string with_key = subagent_model_summary(Json{{"baseURL", "http://127.0.0.1:1"},
                                                           {"modelName", "m"},
                                                           {"apiKey", "sk-never-logged"},
                                                           {"protocol", "openai"},
                                                           {"reasoningEffort", "low"}});
  EXPECT_EQ(with_key,
            "baseURL=http://127.0.0.1:1 | modelName=m | protocol=openai | apiKeyPresent=true | "
            "reasoningEffort=low");

  SubagentChildIdentity id{"task-c", "session-c", "runtime-c", "planner", std::nullopt, std::nullopt};
  SubagentSpawnSpec spec;
  spec.role_id = "planner";
  spec.parent_task_id = "task-p";
  spec.runtime_mode = "chat";
  spec.model_config = nullptr;
  IntentRoute route;
  route.goal = "第一行\n第二行";
  EXPECT_EQ(subagent_start_line(id, spec, route, "四个字符", 0),
            "[subagent][start] role=planner | parentTaskId=task-p | childTaskId=task-c | childSessionId=session-c | "
            "runtimeMode=chat | modelConfig=none | userInputChars=4 | priorOutputs=0 | goal=第一行\\n第二行 ");
  const std::string long_prompt(900, 'p');
  EXPECT_EQ(subagent_prompt_line(id, spec, long_prompt),
            "[subagent][prompt] role=planner | childTaskId=task-c | promptChars=900 | preview=" +
                std::string(800, 'p') + "...");
  const std::string exact(1200, 'r');
  EXPECT_EQ(subagent_response_line(id, spec, exact).find("..."), std::string::npos);
  EXPECT_NE(subagent_response_line(id, spec, exact.substr(1) + "\n").find("..."), std::string::npos);
  SubagentOutput out;
  out.summary = "s";
  out.approved = true;
  EXPECT_EQ(subagent_parsed_line(id, spec, out),
            "[subagent][parsed] role=planner | childTaskId=task-c | approved=true | summary=s | artifactChars=0 | "
            "artifactPreview=");
  out.artifact = "a\nb";
  out.approved = false;
  EXPECT_EQ(subagent_parsed_line(id, spec, out),
            "[subagent][parsed] role=planner | childTaskId=task-c | approved=false | summary=s | artifactChars=3 | "
            "artifactPreview=a\\nb");
  EXPECT_EQ(subagent_finished_line(id, spec),
            "[subagent][finished] role=planner | childTaskId=task-c | childSessionId=session-c | status=completed");
}

struct SubagentChildRun : ::testing::Test {
  testing::TempEnv env;
  FakeProvider provider;
  std::unique_ptr<AppState> state = testing::make_test_app_state(env, testing::official_provider_settings(provider));
  testing::ScopedRecordingSink sink;
  SubagentSpawnSpec spec;
  IntentRoute route;

  SubagentChildRun() {
    spec.role_id = "script_agent";
    spec.runtime_mode = "chat";
    spec.parent_task_id = "task-parent";
    spec.collab_session_id = change_store(*state, [](AppStore& store) {
                               CollabSessionRecord session = collab_create_session(store, Json{{"title", "t"}});
                               return session.id;
                             }).value();
    route.goal = "写脚本";
  }
  std::vector<std::string> runtime_event_types() {
    std::vector<std::string> types;
    for (const auto& e : sink->named("runtime:event")) types.push_back(e.payload()["eventType"]);
    return types;
  }
  bool sent_output_checkpoint() {
    for (const auto& e : sink->named("runtime:event")) {
      Json envelope = e.payload();
      if (envelope["eventType"] == "runtime:checkpoint" && envelope.dump().find("subagent.output") != std::string::npos)
        return true;
    }
    return false;
  }
  bool has_event(const std::string& type) {
    auto types = runtime_event_types();
    return std::find(types.begin(), types.end(), type) != types.end();
  }
};

TEST_F(SubagentChildRun, AReplyBecomesTheRecordedOutput) {
  provider.script({testing::openai_text_reply(
      R"({"summary": "脚本完成", "artifact": "正文", "handoff": "交给分镜", "approved": true})")});
  auto child = create_subagent_child(*state, "task-parent", std::nullopt, spec, route);
  ASSERT_TRUE(child.ok()) << child.error();
  auto output = run_subagent_child(*state, *child, spec, route, "用户输入", {});
  ASSERT_TRUE(output.ok()) << output.error();
  EXPECT_EQ(output->summary, "脚本完成");
  EXPECT_EQ(output->artifact, "正文");
  EXPECT_TRUE(output->approved);

  auto stored = with_store(*state, [&](const AppStore& store) {
    Json facts;
    for (const RuntimeTask& task : store.runtime_tasks)
      if (task.id == child->child_task_id) facts["status"] = task.status;
    facts["dockets"] = store.review_dockets.size();
    size_t in_child = 0;
    for (const auto& message : store.chat_messages) in_child += message.session_id == child->child_session_id;
    facts["messages"] = in_child;
    return facts;
  });
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ((*stored)["status"], "completed");
  EXPECT_EQ((*stored)["dockets"], 1);
  EXPECT_EQ((*stored)["messages"], 2);
  EXPECT_TRUE(has_event("runtime:task-node-changed"));
  EXPECT_TRUE(has_event("runtime:review-docket-changed"));
  EXPECT_TRUE(sent_output_checkpoint());
}

TEST_F(SubagentChildRun, AFailedGenerationRecordsNothingMore) {
  provider.script({FakeReply::error(500, "boom"), FakeReply::error(500, "boom"), FakeReply::error(500, "boom"),
                   FakeReply::error(500, "boom")});
  auto child = create_subagent_child(*state, "task-parent", std::nullopt, spec, route);
  ASSERT_TRUE(child.ok());
  auto output = run_subagent_child(*state, *child, spec, route, "u", {});
  EXPECT_FALSE(output.ok());
  auto pending = with_store(*state, [&](const AppStore& store) {
    for (const RuntimeTask& task : store.runtime_tasks)
      if (task.id == child->child_task_id) return task.status;
    return std::string("missing");
  });
  EXPECT_EQ(*pending, "pending");
  EXPECT_FALSE(sent_output_checkpoint());
  EXPECT_FALSE(has_event("runtime:review-docket-changed"));
}

TEST_F(SubagentChildRun, AKeyGivenForTheChildIsStoredAndLoggedNowhere) {
  const std::string key = "sk-child-key-7f3a9c2e51";
  provider.script({testing::openai_text_reply(R"({"summary": "完成"})")});
  spec.model_config = Json{{"apiKey", key}, {"modelName", "official-chat"}};
  auto child = create_subagent_child(*state, "task-parent", std::nullopt, spec, route);
  ASSERT_TRUE(child.ok());
  (void)run_subagent_child(*state, *child, spec, route, "u", {});
  ASSERT_TRUE(wait_for_store_writer(*state, std::chrono::seconds(30)));
  for (const auto& entry : std::filesystem::recursive_directory_iterator(env.root())) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find(key), std::string::npos) << entry.path();
  }
  for (const auto& e : sink->named("runtime:event")) EXPECT_EQ(e.payload_text.find(key), std::string::npos);
}

}  // namespace
}  // namespace zarvo
