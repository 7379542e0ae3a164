// The project sync of a finished torvane orchestration run, on planted
// runtime tasks, collaboration sessions and members.
#include <gtest/gtest.h>

#include <set>

#include "app_state/app_store.h"
#include "app_state/store_lists.h"
#include "records/collab_records.h"
#include "torvane/project_sync.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

RuntimeTask orchestration_task(Json metadata, std::string status = "completed") {
  RuntimeTask task;
  task.id = "task-1";
  task.task_type = "orchestration";
  task.status = std::move(status);
  task.goal = "写一篇小红书";
  task.metadata = std::move(metadata);
  task.updated_at = 200;
  task.completed_at = 150;
  return task;
}

Json reviewer_outputs() {
  return Json::parse(R"({"outputs": [
    {"roleId": " review_agent ", "learningCandidates": [{"statement": "多用清单", "confidence": null}, "纯文本建议"],
     "issues": ["标题太长"]},
    {"roleId": "Reviewer", "learningCandidates": ["ignored"]},
    {"roleId": "reviewer", "issues": []},
    "not an object"
  ]})");
}

struct SyncStore {
  AppStore store = testing::initial_local_store();
  void add(RuntimeTask task) { store_list<RuntimeTask>(store).push_back(std::move(task)); }
  TorvaneStateRecord& runner() { return store_torvane_state(store); }
};

TEST(TorvaneProjectSync, WhichTasksAreOrchestrations) {
  struct Case {
    Json metadata;
    std::optional<std::string> project;
  } cases[] = {
      {Json{{"source", " torvane-orchestrator "}, {"projectId", "p1"}}, "p1"},
      {Json{{"source", "Torvane-orchestrator"}, {"projectId", "p1"}}, std::nullopt},
      {Json{{"source", "torvane-orchestrator"}, {"projectId", "  "}, {"runId", " r1 "}}, "torvane-project:r1"},
      {Json{{"source", "torvane-orchestrator"}, {"projectId", " "}, {"runId", ""}}, std::nullopt},
      {Json(nullptr), std::nullopt},
  };
  for (const Case& c : cases) {
    SyncStore s;
    s.add(orchestration_task(c.metadata));
    auto synced = sync_torvane_project_from_task(s.store, "task-1");
    EXPECT_EQ(synced ? std::optional(synced->id) : std::nullopt, c.project) << c.metadata.dump();
    EXPECT_EQ(s.runner().projects.size(), c.project ? 1u : 0u);
  }
  SyncStore none;
  EXPECT_FALSE(sync_torvane_project_from_task(none.store, "missing"));
}

TEST(TorvaneProjectSync, FieldsOutputsCandidatesAndSkillRuns) {
  SyncStore s;
  RuntimeTask task = orchestration_task(Json{{"source", "torvane-orchestrator"},
                                             {"projectId", "p1"},
                                             {"runId", "r1"},
                                             {"graphId", "g1"},
                                             {"torvaneTaskGraph", Json::parse(R"({"nodes": [
        {"id": "a", "agentId": "x", "skillIds": ["s1"]},
        {"id": "b", "agentId": "y", "skillIds": ["s1"]},
        {"id": "c", "skillIds": [3, "  "]}]})")}});
  task.goal.reset();
  task.last_error = "boom";
  RuntimeArtifact first{.id = "a1", .type = "other", .path = std::string("/w/out.md")};
  RuntimeArtifact outputs{.id = "a2", .type = "subagent-orchestration", .payload = reviewer_outputs()};
  task.artifacts = {first, outputs};
  s.add(task);
  auto synced = sync_torvane_project_from_task(s.store, "task-1");
  ASSERT_TRUE(synced);
  EXPECT_EQ(synced->goal, "task-1");
  EXPECT_EQ(synced->artifact_path, "/w/out.md");
  EXPECT_EQ(synced->run_id, "r1");
  EXPECT_EQ(synced->graph_id, "g1");
  EXPECT_EQ(synced->artifacts.size(), 2u);
  EXPECT_EQ(synced->created_at, synced->updated_at);
  ASSERT_EQ(synced->skill_runs.size(), 2u);
  EXPECT_EQ(synced->skill_runs[0]["nodeId"], "a");
  EXPECT_EQ(synced->skill_runs[1]["nodeId"], "b");
  EXPECT_EQ(synced->skill_runs[1]["status"], "completed");
  Json meta = synced->metadata;
  EXPECT_EQ(meta.size(), 5u);
  EXPECT_EQ(meta["runtimeTaskError"], "boom");
  EXPECT_EQ(meta["orchestrationOutputs"].size(), 4u);
  const auto& candidates = synced->learning_candidates;
  ASSERT_EQ(candidates.size(), 3u);
  EXPECT_EQ(candidates[0]["statement"], "多用清单");
  EXPECT_TRUE(candidates[0]["confidence"].is_null());
  EXPECT_EQ(candidates[0]["proposedBy"], "review_agent");
  EXPECT_EQ(candidates[1]["statement"], "纯文本建议");
  EXPECT_EQ(candidates[1]["confidence"], 0.5);
  EXPECT_EQ(candidates[1]["scope"], "project");
  EXPECT_EQ(candidates[1]["evidence"], Json::parse(R"([{"taskId": "task-1"}])"));
  EXPECT_EQ(candidates[2]["confidence"], 0.6);
  EXPECT_EQ(candidates[2]["evidence"][0]["issues"], Json::array({"标题太长"}));
  std::set<std::string> ids;
  for (const Json& c : candidates) {
    EXPECT_EQ(c["status"], "pending");
    EXPECT_EQ(c["id"].get<std::string>().rfind("torvane-learning-", 0), 0u);
    ids.insert(c["id"]);
  }
  EXPECT_EQ(ids.size(), 3u) << "each candidate has an id of its own";
  EXPECT_EQ(s.runner().current_project_id, "p1");
}

TEST(TorvaneProjectSync, ASecondSyncReplacesButKeepsCreationAndTheUsersWork) {
  SyncStore s;
  TorvaneProjectRecord earlier;
  earlier.id = "p1";
  earlier.created_at = "100";
  earlier.metadata = Json{{"sectionDrafts", {{"intro", "我的草稿"}}},
                          {"xhsPackageExports", Json::array({1})},
                          {"orchestrationOutputs", Json::array({"old"})},
                          {"other", true}};
  earlier.learning_candidates = {Json{{"id", "old"}, {"status", "accepted"}}};
  TorvaneProjectRecord unrelated;
  unrelated.id = "p0";
  s.runner().projects = {unrelated, earlier};
  s.add(orchestration_task(Json{{"source", "torvane-orchestrator"}, {"projectId", "p1"}}));
  auto synced = sync_torvane_project_from_task(s.store, "task-1");
  ASSERT_TRUE(synced);
  ASSERT_EQ(s.runner().projects.size(), 2u);
  const TorvaneProjectRecord& stored = s.runner().projects[1];
  EXPECT_EQ(stored.id, "p1");
  EXPECT_EQ(stored.created_at, "100");
  EXPECT_TRUE(stored.learning_candidates.empty());
  EXPECT_EQ(stored.metadata["sectionDrafts"]["intro"], "我的草稿");
  EXPECT_EQ(stored.metadata["xhsPackageExports"], Json::array({1}));
  EXPECT_EQ(stored.metadata["orchestrationOutputs"], Json::array());
  EXPECT_FALSE(stored.metadata.contains("other"));
  EXPECT_EQ(stored.metadata["torvaneTaskGraph"], Json::object());
}

TEST(TorvaneProjectSync, TheRunsSessionClosesWithItsTemporaryMembers) {
  struct Case {
    const char* status;
    const char* session_status;
    const char* member_status;
  } cases[] = {{"completed", "completed", "completed"},
               {"cancelled", "cancelled", "failed"},
               {"failed", "failed", "failed"},
               {"running", "active", "working"}};
  for (const Case& c : cases) {
    SyncStore s;
    s.add(orchestration_task(Json{{"source", "torvane-orchestrator"}, {"projectId", "p1"}}, c.status));
    CollabSessionRecord other{.id = "cs-0", .status = "active", .metadata = Json{{"sourceTaskId", "task-2"}}};
    CollabSessionRecord session{.id = "cs-1", .status = "active", .metadata = Json{{"sourceTaskId", " task-1 "}}};
    store_list<CollabSessionRecord>(s.store) = {other, session};
    CollabMemberRecord temporary{.id = "m1",
                                 .session_id = "cs-1",
                                 .status = "working",
                                 .metadata = Json{{"temporary", true}}};
    CollabMemberRecord text_flag{.id = "m2",
                                 .session_id = "cs-1",
                                 .status = "working",
                                 .metadata = Json{{"temporary", "true"}}};
    CollabMemberRecord lasting{.id = "m3", .session_id = "cs-1", .status = "working"};
    store_list<CollabMemberRecord>(s.store) = {temporary, text_flag, lasting};
    auto synced = sync_torvane_project_from_task(s.store, "task-1");
    ASSERT_TRUE(synced);
    EXPECT_EQ(synced->collab_session_id, "cs-1");
    EXPECT_EQ(synced->status, c.status);
    const auto& sessions = store_list<CollabSessionRecord>(s.store);
    EXPECT_EQ(sessions[0].status, "active");
    EXPECT_EQ(sessions[1].status, c.session_status) << c.status;
    const auto& members = store_list<CollabMemberRecord>(s.store);
    EXPECT_EQ(members[0].status, c.member_status) << c.status;
    EXPECT_EQ(members[1].status, "working");
    EXPECT_EQ(members[2].status, "working");
    if (std::string(c.status) != "running") {
      EXPECT_EQ(sessions[1].updated_at, 200);
      EXPECT_EQ(sessions[1].completed_at, 150);
      EXPECT_EQ(members[0].last_activity_at, 150);
    }
  }
}

}  // namespace
}  // namespace zarvo
