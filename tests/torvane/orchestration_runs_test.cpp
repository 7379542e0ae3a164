// Orchestration runs on a real store: the confirmation gate, the runtime
// task with the plan in its metadata, the temporary team built from the
// plan's graph, and a failed team taken back whole.
#include "commands/torvane/orchestration_runs.h"

#include <gtest/gtest.h>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "records/collab_records.h"
#include "records/runtime_records.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "torvane/task_graph.h"

namespace zarvo {
namespace {

struct RunHome {
  testing::TempEnv env;
  std::unique_ptr<AppState> state = testing::make_test_app_state(env, Json::object());

  template <class Record>
  std::vector<Record> list() {
    std::vector<Record> found;
    EXPECT_TRUE(visit_store(*state, [&](const AppStore& store) { found = store_list<Record>(store); }));
    return found;
  }
};

TorvaneTaskNode node(std::string id, TorvaneAgentId agent, std::vector<std::string> skills = {}) {
  TorvaneTaskNode n;
  n.id = std::move(id);
  n.title = "步骤 " + n.id;
  n.agent_id = agent;
  n.skill_ids = std::move(skills);
  n.output_schema = "Schema" + n.id;
  return n;
}

TorvaneAgentSpec spec(TorvaneAgentId agent, std::string skill) {
  TorvaneAgentSpec s;
  s.id = agent;
  s.allowed_skills = {std::move(skill)};
  s.allowed_tools = {"read"};
  s.readable_memory_scopes = {"brand"};
  s.output_schema = "Out";
  return s;
}

// Two nodes of one agent, a review node, a node listed before its
// prerequisite, and a spec no node uses.
TorvaneOrchestrationPlan small_plan() {
  TorvaneOrchestrationPlan plan;
  plan.run_id = "torvane-run-1";
  plan.release_policy = "manual";
  plan.graph.id = "graph-1";
  plan.graph.goal = "写一篇小红书笔记";
  plan.graph.nodes = {node("a", TorvaneAgentId::Copy, {"x", "y"}), node("b", TorvaneAgentId::Copy),
                      node("c", TorvaneAgentId::Review), node("d", TorvaneAgentId::Topic)};
  plan.graph.edges = {{"a", "b"}, {"d", "c"}, {"b", "c", TorvaneTaskDependencyType::RequiresReview}, {"a", "c"}};
  plan.agent_specs = {spec(TorvaneAgentId::Media, "m"), spec(TorvaneAgentId::Review, "r"),
                      spec(TorvaneAgentId::Copy, "c1"), spec(TorvaneAgentId::Copy, "c2"),
                      spec(TorvaneAgentId::Topic, "t")};
  return plan;
}

TEST(OrchestrationRuns, TheConfirmationGate) {
  RunHome home;
  for (Json payload : {Json{{"goal", "写笔记"}}, Json{{"goal", "写笔记"}, {"userConfirmedTeamPlan", "true"}},
                       Json{{"goal", "写笔记"}, {"metadata", {{"userConfirmedTeamPlan", 1}}}}}) {
    Result<Json> refused = torvane_orchestration_create_run(*home.state, payload);
    ASSERT_FALSE(refused) << payload.dump();
    EXPECT_EQ(refused.error(), kTeamPlanNotConfirmed);
  }
  Result<Json> no_goal = torvane_orchestration_create_run(*home.state, Json{{"userConfirmedTeamPlan", true}});
  ASSERT_FALSE(no_goal);
  EXPECT_EQ(no_goal.error(), "goal is required");
  EXPECT_TRUE(home.list<RuntimeTask>().empty());
  EXPECT_TRUE(home.list<CollabSessionRecord>().empty());
}

TEST(OrchestrationRuns, ARealPlanBecomesATaskAndATeam) {
  RunHome home;
  Result<Json> answer =
      torvane_orchestration_create_run(*home.state, Json{{"goal", "  写一篇小红书笔记 "},
                                                         {"metadata", {{"userConfirmedTeamPlan", true}}},
                                                         {"sessionId", " chat-1 "},
                                                         {"projectId", "   "}});
  ASSERT_TRUE(answer) << answer.error();
  const std::vector<RuntimeTask> tasks = home.list<RuntimeTask>();
  ASSERT_EQ(tasks.size(), 1u);
  const RuntimeTask& task = tasks[0];
  EXPECT_EQ(task.task_type, "torvane_orchestration");
  EXPECT_EQ(task.status, "pending");
  EXPECT_EQ(task.owner_session_id, "chat-1");
  EXPECT_EQ((*answer)["task"], record_to_value(task));
  EXPECT_EQ((*answer)["runtimeTaskId"], task.id);
  const std::string run_id = (*answer)["runId"];
  const Json& metadata = task.metadata;
  std::vector<std::string> keys;
  for (auto it = metadata.begin(); it != metadata.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"forceMultiAgent", "graphId", "intent", "preferredRole", "projectId",
                                            "releasePolicy", "runId", "source", "subagentRoles", "temporaryTeam",
                                            "torvaneAgentSpecs", "torvaneSkillProfiles", "torvaneTaskGraph",
                                            "useRealSubagents"}));
  EXPECT_EQ(metadata["projectId"], "torvane-project:" + run_id);
  EXPECT_EQ(metadata["source"], "torvane-orchestrator");
  EXPECT_EQ(metadata["torvaneTaskGraph"], (*answer)["graph"]);

  const std::vector<CollabSessionRecord> sessions = home.list<CollabSessionRecord>();
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ((*answer)["sessionId"], sessions[0].id);
  EXPECT_EQ(sessions[0].title, "Torvane 临时创作团队");
  EXPECT_EQ((*answer)["snapshot"]["session"]["id"], sessions[0].id);
  std::vector<std::string> roles;
  for (const CollabMemberRecord& member : home.list<CollabMemberRecord>()) roles.push_back(member.role_id);
  EXPECT_EQ(Json(roles), metadata["subagentRoles"]) << "the graph's agents, each with a member";
  EXPECT_EQ(home.list<CollabTaskRecord>().size(), (*answer)["graph"]["nodes"].size());

  Result<Json> padded =
      torvane_orchestration_create_run(*home.state,
                                       Json{{"goal", "写"}, {"userConfirmedTeamPlan", true}, {"projectId", "  p-1 "}});
  ASSERT_TRUE(padded) << padded.error();
  EXPECT_EQ((*padded)["task"]["metadata"]["projectId"], "p-1");
}

TEST(OrchestrationRuns, TheTeamFollowsTheGraph) {
  RunHome home;
  Result<Json> answer = start_torvane_orchestration_run(*home.state, std::nullopt, small_plan(), "p1");
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ((*answer)["task"]["metadata"]["subagentRoles"], Json::array({"copy_agent", "review_agent", "topic_agent"}));

  const std::vector<CollabMemberRecord> members = home.list<CollabMemberRecord>();
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0].role_id, "review_agent");
  EXPECT_EQ(members[0].display_name, "Review Agent");
  EXPECT_EQ(members[1].role_id, "copy_agent");
  EXPECT_EQ(members[1].capabilities, (std::vector<std::string>{"c1"}));
  EXPECT_EQ(members[2].display_name, "Topic Agent");

  const std::vector<CollabTaskRecord> tasks = home.list<CollabTaskRecord>();
  ASSERT_EQ(tasks.size(), 4u);
  EXPECT_EQ(tasks[0].member_id, members[1].id);
  EXPECT_EQ(tasks[1].member_id, members[1].id);
  EXPECT_EQ(tasks[0].description, "使用 x, y 输出 Schemaa");
  EXPECT_EQ(tasks[1].description, "使用  输出 Schemab");
  EXPECT_EQ(tasks[0].objective, "步骤 a：写一篇小红书笔记");
  EXPECT_EQ(tasks[1].depends_on_task_ids, (std::vector<std::string>{tasks[0].id}));
  // "d" comes after "c" in the node list, so only "b" and "a" count.
  EXPECT_EQ(tasks[2].depends_on_task_ids, (std::vector<std::string>{tasks[1].id, tasks[0].id}));
  EXPECT_EQ(tasks[2].priority, 1);
  EXPECT_EQ(tasks[0].priority, 0);
  EXPECT_EQ(tasks[3].priority, 0);
  EXPECT_EQ(tasks[0].runtime_task_id, (*answer)["runtimeTaskId"]);
  EXPECT_EQ(tasks[0].metadata["nodeId"], "a");
  EXPECT_EQ(tasks[0].metadata["skillIds"], Json::array({"x", "y"}));
}

TEST(OrchestrationRuns, AFailedTeamLeavesNothing) {
  RunHome home;
  ASSERT_TRUE(start_torvane_orchestration_run(*home.state, std::nullopt, small_plan(), "p0"));
  const size_t tasks = home.list<RuntimeTask>().size();
  const size_t traces = home.list<RuntimeTrace>().size();
  const size_t members = home.list<CollabMemberRecord>().size();
  const size_t team_tasks = home.list<CollabTaskRecord>().size();

  TorvaneOrchestrationPlan plan = small_plan();
  plan.agent_specs.pop_back();  // the topic agent's
  Result<Json> failed = start_torvane_orchestration_run(*home.state, std::nullopt, plan, "p1");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "missing member for role topic_agent");
  EXPECT_EQ(home.list<RuntimeTask>().size(), tasks);
  EXPECT_EQ(home.list<RuntimeTrace>().size(), traces);
  EXPECT_EQ(home.list<CollabSessionRecord>().size(), 1u);
  EXPECT_EQ(home.list<CollabMemberRecord>().size(), members);
  EXPECT_EQ(home.list<CollabTaskRecord>().size(), team_tasks);

  // The collaboration lookups still find the first run's team.
  ASSERT_TRUE(start_torvane_orchestration_run(*home.state, std::nullopt, small_plan(), "p2"));
  EXPECT_EQ(home.list<CollabSessionRecord>().size(), 2u);
}

}  // namespace
}  // namespace zarvo
