// The skill runs recorded for a torvane project.
#include <gtest/gtest.h>

#include "torvane/skill_runs.h"

namespace zarvo {
namespace {

TEST(SkillRunEntry, TakesOnlyNonBlankTextIds) {
  auto entry = skill_run_entry(Json("  draft  "), "n1", "", "task-1", "running");
  ASSERT_TRUE(entry);
  EXPECT_EQ((*entry)["skillId"], "draft");
  EXPECT_EQ((*entry)["agentId"], "");
  EXPECT_EQ((*entry)["nodeId"], "n1");
  EXPECT_EQ((*entry)["taskId"], "task-1");
  EXPECT_EQ((*entry)["status"], "running");
  EXPECT_TRUE((*entry)["recordedAt"].is_string());
  EXPECT_EQ(entry->size(), 6u);
  for (const Json& bad : {Json("   "), Json(3), Json(nullptr)})
    EXPECT_FALSE(skill_run_entry(bad, "n", "a", "t", "s")) << bad.dump();
}

TEST(SkillRunsForTaskGraph, NodeOrderThenSkillOrder) {
  Json graph = Json::parse(R"({"nodes": [
    {"id": " n1 ", "agentId": "a1", "skillIds": ["s1", 2, " s2 "]},
    {"skillIds": ["s3"]},
    {"id": "n3", "skillIds": "not a list"},
    {"id": "n4"}
  ]})");
  auto runs = skill_runs_for_task_graph(graph, "t", "done");
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0]["skillId"], "s1");
  EXPECT_EQ(runs[0]["nodeId"], "n1");
  EXPECT_EQ(runs[1]["skillId"], "s2");
  EXPECT_EQ(runs[2]["skillId"], "s3");
  EXPECT_EQ(runs[2]["nodeId"], "");
  EXPECT_EQ(runs[2]["agentId"], "");
  EXPECT_TRUE(skill_runs_for_task_graph(Json::object(), "t", "done").empty());
}

}  // namespace
}  // namespace zarvo
