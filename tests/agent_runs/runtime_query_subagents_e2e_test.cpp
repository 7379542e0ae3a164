// "runtime:query" with real subagents from outside, through `zarvo
// --headless` and the scripted model: the stages and the reviewer in order
// with their records, the digest in the final request, one collaboration
// session per chat session, a failing child failing alone, a stalled child
// cut off at its shortened limit, "agent-runs:cancel" ending the spawn, and a
// key given for the children stored nowhere.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "agent/turn_hard_stop.h"
#include "agent_runs/headless_runs.h"
#include "subagents/output_contract.h"
#include "subagents/subagent_children.h"
#include "support/fake_provider.h"
#include "support/official_chat_store.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

using testing::FakeProvider;
using testing::FakeReply;

FakeReply json_answer(const Json& value) { return FakeReply::json(testing::openai_json_answer(value.dump())); }

FakeReply team_route() {
  return json_answer(
      {{"primary_intent", "knowledge_retrieval"}, {"recommended_role", "planner"}, {"requiresMultiAgent", true}});
}

// A child's reply streams its JSON as text.
FakeReply child_answer(const Json& value) { return testing::openai_text_reply(value.dump()); }

FakeReply stalled_reply() {
  FakeReply reply = FakeReply::sse({": opened\n\n"});
  reply.stall = true;
  return reply;
}

Json real_query(const std::string& session, const std::string& message, const Json& roles) {
  return Json{{"sessionId", session},
              {"message", message},
              {"metadata", {{"useRealSubagents", true}, {"subagentRoles", roles}}}};
}

std::vector<std::string> finished_roles(const testing::HeadlessSession& app, const std::string& type) {
  std::vector<std::string> roles;
  for (const Json& event : app.events("runtime:event"))
    if (event.value("eventType", "") == type) roles.push_back(event["payload"].value("roleId", ""));
  return roles;
}

Json read_store(const testing::TempEnv& env) {
  std::ifstream in(env.app_data() / "zarvo-state.json");
  return Json::parse(in);
}

size_t count_where(const Json& list, const char* key, const Json& value) {
  size_t n = 0;
  for (const Json& item : list) n += item.contains(key) && item[key] == value;
  return n;
}

struct ScopedKnob {
  const char* name;
  ScopedKnob(const char* n, const char* value) : name(n) { ::setenv(n, value, 1); }
  ~ScopedKnob() { ::unsetenv(name); }
};

TEST(RuntimeQuerySubagentsE2e, StagesAndTheReviewerRunInOrderWithTheirRecords) {
  testing::TempEnv env;
  FakeProvider provider;
  const std::string key = "sk-subagent-e2e-91c4d7";
  provider.script({team_route(), child_answer({{"summary", "先列提纲"}}), child_answer({{"summary", "脚本写好了"}}),
                   child_answer({{"summary", "审过了"}, {"approved", true}}), testing::openai_text_reply("综合答复"),
                   team_route(), child_answer({{"summary", "再列提纲"}}), testing::openai_text_reply("第二次答复")});
  testing::write_official_chat_store(env, provider);

  testing::HeadlessRuns app;
  Json query = real_query("s-real", "写一个短片", Json::array({"review_agent", "script_agent", "planner"}));
  query["modelConfig"] = Json{{"apiKey", key}};
  Json answer = app.value("runtime:query", query);
  EXPECT_EQ(answer["response"], "综合答复") << answer.dump();
  EXPECT_EQ(testing::texts_of(answer["orchestration"]["outputs"], "roleId"),
            (std::vector<std::string>{"planner", "script_agent", "review_agent"}));
  EXPECT_EQ(finished_roles(app, "runtime:subagent-started"),
            (std::vector<std::string>{"planner", "script_agent", "review_agent"}));
  EXPECT_EQ(finished_roles(app, "runtime:subagent-finished"),
            (std::vector<std::string>{"planner", "script_agent", "review_agent"}));

  Json second = app.value("runtime:query", real_query("s-real", "再来一次", Json::array({"planner"})));
  EXPECT_EQ(second["response"], "第二次答复") << second.dump();
  ASSERT_EQ(app.finish(), 0);

  std::vector<testing::RecordedRequest> requests = provider.requests();
  ASSERT_EQ(requests.size(), 8u);
  const std::string sent = requests[4].json()["messages"].dump();
  EXPECT_NE(sent.find("Subagent orchestration summary:\\n- planner: 先列提纲\\n- script_agent: 脚本写好了"),
            std::string::npos)
      << sent;

  Json store = read_store(env);
  EXPECT_EQ(count_where(store["runtimeTasks"], "taskType", "subagent"), 4u);
  EXPECT_EQ(count_where(store["runtimeTasks"], "status", "completed"), 4u);
  // Each child worked in a chat session of its own.
  std::vector<std::string> child_sessions;
  for (const Json& output : answer["orchestration"]["outputs"]) child_sessions.push_back(output["childSessionId"]);
  EXPECT_EQ(std::set<std::string>(child_sessions.begin(), child_sessions.end()).size(), 3u);
  // One collaboration session for the chat session, reused by the second query.
  EXPECT_EQ(store["collabSessions"].size(), 1u);
  EXPECT_EQ(store["reviewDockets"].size(), 4u);

  for (const auto& entry : std::filesystem::recursive_directory_iterator(env.root())) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find(key), std::string::npos) << entry.path();
  }
}

// The planner's replies fail it; the reviewer after it still completes.
struct FailingChildCase {
  const char* name;
  std::vector<FakeReply> planner_replies;
  const char* child_limit_ms;  // null: the default limit
  std::string summary_part;
};

TEST(RuntimeQuerySubagentsE2e, AFailingChildFailsAlone) {
  const std::vector<FailingChildCase> cases = {
      {"answered 500", std::vector<FakeReply>(4, FakeReply::error(500, "boom")), nullptr, "HTTP 500"},
      // The limit holds for every child: the reviewer's quick answer must fit
      // in it on a busy machine too, while the stalled planner never does.
      {"stalled past its limit", {stalled_reply()}, "5000", "subagent child timed out after 5 s"},
  };
  for (const FailingChildCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempEnv env;
    std::optional<ScopedKnob> knob;
    if (c.child_limit_ms) knob.emplace("ZARVO_SUBAGENT_CHILD_TIMEOUT_MS", c.child_limit_ms);
    FakeProvider provider;
    std::vector<FakeReply> replies{team_route()};
    replies.insert(replies.end(), c.planner_replies.begin(), c.planner_replies.end());
    replies.push_back(child_answer({{"summary", "审过了"}, {"approved", true}}));
    replies.push_back(testing::openai_text_reply("综合答复"));
    provider.script(replies);
    testing::write_official_chat_store(env, provider);

    testing::HeadlessRuns app;
    app.call(5, "runtime:query", real_query("s-fail", "写一个短片", Json::array({"planner", "review_agent"})));
    Json answer = app.reply(5, std::chrono::seconds(60))["value"];
    EXPECT_EQ(answer["response"], "综合答复") << answer.dump();
    const Json& outputs = answer["orchestration"]["outputs"];
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[0]["status"], "failed");
    EXPECT_NE(outputs[0]["summary"].get<std::string>().find(c.summary_part), std::string::npos) << outputs[0].dump();
    EXPECT_EQ(outputs[1]["status"], "completed");
    ASSERT_EQ(app.finish(), 0);
  }
}

// A child serving a torvane node whose skill has an output contract: an
// artifact that misses the contract gives one violation issue, withholds the
// approval, and its completion docket asks for review with priority "high".
TEST(RuntimeQuerySubagentsE2e, AnArtifactMissingItsTorvaneContractIsReviewedWithHighPriority) {
  testing::TempEnv env;
  FakeProvider provider;
  provider.script({team_route(),
                   child_answer({{"summary", "提纲写好了"}, {"artifact", "{\"sections\": []}"}, {"approved", true}}),
                   testing::openai_text_reply("综合答复")});
  testing::write_official_chat_store(env, provider);

  testing::HeadlessRuns app;
  Json query = real_query("s-torvane", "写一个短片", Json::array({"planner"}));
  query["metadata"]["torvaneTaskGraph"] = Json{{"nodes", Json::array({Json{{"id", "node-outline"},
                                                                           {"agentId", "planner"},
                                                                           {"skillIds", Json::array({"outline"})},
                                                                           {"outputSchema", "outline.v1"}}})},
                                               {"edges", Json::array()}};
  query["metadata"]["torvaneSkillProfiles"] =
      Json::array({Json{{"id", "outline"},
                        {"outputSchema", "outline.v1"},
                        {"outputContract", Json{{"type", "object"}, {"required", Json::array({"title"})}}}}});
  app.call(5, "runtime:query", query);
  Json answer = app.reply(5, std::chrono::seconds(60))["value"];
  EXPECT_EQ(answer["response"], "综合答复") << answer.dump();
  ASSERT_EQ(app.finish(), 0);

  const Json& outputs = answer["orchestration"]["outputs"];
  ASSERT_EQ(outputs.size(), 1u) << answer.dump();
  EXPECT_EQ(outputs[0]["approved"], false);
  ASSERT_EQ(outputs[0]["issues"].size(), 1u) << outputs[0].dump();
  EXPECT_EQ(outputs[0]["issues"][0]["code"], "artifact_contract_violation");
  EXPECT_EQ(outputs[0]["issues"][0]["message"], kArtifactContractViolationMessage);

  Json store = read_store(env);
  ASSERT_EQ(store["reviewDockets"].size(), 1u);
  EXPECT_EQ(store["reviewDockets"][0]["priority"], "high");
  EXPECT_EQ(store["reviewDockets"][0]["title"], "验收 planner 的完成声明");
}

// The team tools, through both team channels, see and change the spawn's
// collaboration session: its child member and the child's task.
TEST(RuntimeQuerySubagentsE2e, TheTeamToolsAnswerThroughBothTeamChannels) {
  testing::TempEnv env;
  FakeProvider provider;
  provider.script({team_route(), child_answer({{"summary", "提纲写好了"}}), testing::openai_text_reply("综合答复")});
  testing::write_official_chat_store(env, provider);

  testing::HeadlessRuns app;
  Json answer = app.value("runtime:query", real_query("s-tools", "写一个短片", Json::array({"planner"})));
  EXPECT_EQ(answer["response"], "综合答复") << answer.dump();

  Json sessions = app.value("team-runtime:execute-tool", Json{{"action", "team.session.list"}});
  ASSERT_EQ(sessions.size(), 1u) << sessions.dump();
  const std::string collab = sessions[0]["id"];
  EXPECT_TRUE(app.value("team-runtime:execute-tool",
                        Json{{"action", "team.session.get"}, {"payload", Json{{"sessionId", "collab-none"}}}})
                  .is_null());

  Json members = app.value("team-runtime:execute-mcp-tool",
                           Json{{"toolName", "team_list_members"}, {"arguments", Json{{"sessionId", collab}}}});
  size_t children = 0;
  for (const Json& member : members)
    children += member.value("backend", "") == kRealSubagentBackend && member.value("roleId", "") == "planner";
  EXPECT_EQ(children, 1u) << members.dump();

  Json tasks = app.value("team-runtime:execute-tool",
                         Json{{"action", "team.task.list"}, {"payload", Json{{"sessionId", collab}}}});
  ASSERT_EQ(tasks.size(), 1u) << tasks.dump();
  const std::string task_id = tasks[0]["id"];
  EXPECT_EQ(tasks[0]["status"], "waiting_for_review");
  // A move the task's state refuses passes the operation's error on.
  Json refused_move =
      app.answer("team-runtime:execute-tool",
                 Json{{"action", "team.task.move"}, {"payload", Json{{"taskId", task_id}, {"status", "blocked"}}}});
  EXPECT_FALSE(refused_move.value("error", "").empty()) << refused_move.dump();
  // Under review, the task moves on only by its docket's decision.
  Json held =
      app.answer("team-runtime:execute-tool",
                 Json{{"action", "team.task.move"}, {"payload", Json{{"taskId", task_id}, {"status", "running"}}}});
  EXPECT_EQ(held.value("error", ""), "非法任务状态变更：waiting_for_review -> running") << held.dump();
  Json dockets = app.value("team-runtime:list-review-dockets", Json{{"taskId", task_id}, {"status", "pending"}});
  const Json& pending = dockets.is_array() ? dockets : dockets["items"];
  ASSERT_EQ(pending.size(), 1u) << dockets.dump();
  app.value("team-runtime:decide-review-docket",
            Json{{"docketId", pending[0]["id"]}, {"decision", "changes_requested"}});
  Json moved =
      app.value("team-runtime:execute-tool",
                Json{{"action", "team.task.move"}, {"payload", Json{{"taskId", task_id}, {"status", "running"}}}});
  EXPECT_EQ(moved.value("status", ""), "running") << moved.dump();
  Json items = app.value("team-runtime:execute-mcp-tool",
                         Json{{"toolName", "team_list_work_items"}, {"arguments", Json{{"sessionId", collab}}}});
  ASSERT_EQ(items.size(), 1u) << items.dump();
  EXPECT_EQ(items[0]["status"], "running");
  Json refused = app.answer("team-runtime:execute-tool", Json{{"action", "team.tasks.list"}});
  EXPECT_EQ(refused.value("error", ""), "unsupported team tool action: team.tasks.list") << refused.dump();
  ASSERT_EQ(app.finish(), 0);
}

// A child whose model keeps calling tools gets 24 rounds, then a request
// without tools that asks for its answer (a chat turn gets 100).
TEST(RuntimeQuerySubagentsE2e, AChildsTurnStopsCallingToolsAfterTwentyFourRounds) {
  testing::TempEnv env;
  FakeProvider provider;
  std::vector<FakeReply> replies{team_route()};
  for (int i = 0; i < 24; ++i)
    replies.push_back(
        testing::openai_tool_call_reply("c" + std::to_string(i), "Read",
                                        "{\"path\":\"workspace://missing-" + std::to_string(i) + ".md\"}"));
  replies.push_back(child_answer({{"summary", "轮次用完了"}}));
  replies.push_back(testing::openai_text_reply("综合答复"));
  provider.script(replies);
  testing::write_official_chat_store(env, provider);

  testing::HeadlessRuns app;
  app.call(5, "runtime:query", real_query("s-rounds", "写一个短片", Json::array({"planner"})));
  Json answer = app.reply(5, std::chrono::seconds(60))["value"];
  EXPECT_EQ(answer["response"], "综合答复") << answer.dump();
  ASSERT_EQ(app.finish(), 0);

  std::vector<testing::RecordedRequest> requests = provider.requests();
  ASSERT_EQ(requests.size(), 27u);
  auto last_content = [&](size_t i) { return requests[i].json()["messages"].back().value("content", Json()).dump(); };
  for (size_t i = 1; i <= 24; ++i) EXPECT_EQ(last_content(i).find("工具轮次预算"), std::string::npos) << i;
  const Json closing = requests[25].json();
  EXPECT_FALSE(closing.contains("tools"));
  EXPECT_EQ(closing["tool_choice"], "none");
  EXPECT_EQ(closing["messages"].back()["content"], kToolRoundBudgetNotice);
  EXPECT_EQ(answer["orchestration"]["outputs"][0]["summary"], "轮次用完了") << answer.dump();
}

// The spawning run cancelled, or its chat session: every child ends.
TEST(RuntimeQuerySubagentsE2e, ACancelEndsEveryChild) {
  for (const std::string channel : {"agent-runs:cancel", "chat:cancel"}) {
    SCOPED_TRACE(channel);
    testing::TempEnv env;
    FakeProvider provider;
    provider.script({team_route(), stalled_reply(), stalled_reply()});
    testing::write_official_chat_store(env, provider);

    testing::HeadlessRuns app;
    app.call(7, "runtime:query",
             real_query("s-stop", "写一个短片", Json::array({"planner", "research_agent", "script_agent"})));
    while (provider.request_count() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string run_id = app.value("agent-runs:list-active", Json::object())[0]["id"];
    if (channel == "chat:cancel") app.call(8, channel, Json{{"sessionId", "s-stop"}}, "ipc_send");
    else app.answer(channel, Json{{"runId", run_id}});
    Json reply = app.reply(7);
    EXPECT_NE(reply.dump().find("subagent spawn cancelled"), std::string::npos) << reply.dump();
    EXPECT_EQ(finished_roles(app, "runtime:subagent-finished").size(), 2u);
    ASSERT_EQ(app.finish(), 0);
    Json store = read_store(env);
    EXPECT_EQ(count_where(store["runtimeTasks"], "status", "failed"), 2u);
    EXPECT_EQ(provider.request_count(), 3u);
  }
}

}  // namespace
}  // namespace zarvo
