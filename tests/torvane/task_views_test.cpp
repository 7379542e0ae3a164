// The task center's list and counters over stored definitions and executions.
#include "commands/torvane_task_control/task_views.h"

#include <gtest/gtest.h>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "json/json_prewritten.h"
#include "records/job_execution_record.h"
#include "records/torvane_records.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

TorvaneJobDefinitionRecord definition(const std::string& id, std::optional<std::string> owner, bool draft,
                                      bool enabled) {
  TorvaneJobDefinitionRecord d;
  d.id = id;
  d.owner_scope = std::move(owner);
  d.requires_confirmation = draft;
  d.enabled = enabled;
  d.payload = Json{{"prompt", "p-" + id}, {"cooldown", {{"until", "9"}}}};
  return d;
}

TorvaneJobExecutionRecord execution(const std::string& id, const std::string& definition_id, const std::string& status,
                                    const std::string& updated_at, bool archived = false) {
  TorvaneJobExecutionRecord e;
  e.id = id;
  e.definition_id = definition_id;
  e.status = status;
  e.updated_at = updated_at;
  if (archived) e.archived_at = "1";
  return e;
}

std::vector<std::string> ids(const Json& list, const char* key) {
  std::vector<std::string> out;
  for (const Json& item : list) out.push_back(item[key]);
  return out;
}

TEST(TaskViews, ListFiltersByOwnerAndDrafts) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  ASSERT_TRUE(edit_store(*state, [](AppStore& store) {
    auto& defs = store_list<TorvaneJobDefinitionRecord>(store);
    defs = {definition("a", "manual:torvane", false, true), definition("b", std::nullopt, false, true),
            definition("c", "manual:torvane", true, true), definition("d", "other", false, false)};
    defs[1].payload = Json::array();
    store_list<TorvaneJobExecutionRecord>(store) = {execution("x1", "a", "succeeded", "2"),
                                                    execution("x2", "a", "failed", "10"),
                                                    execution("x3", "a", "running", "2")};
    return true;
  }));
  struct Case {
    Json payload;
    std::vector<std::string> expected;
  } cases[] = {
      {Json::object(), {"a", "b", "c", "d"}},
      {Json{{"includeDrafts", false}}, {"a", "b", "d"}},
      {Json{{"includeDrafts", "false"}}, {"a", "b", "c", "d"}},
      {Json{{"includeDrafts", 0}}, {"a", "b", "c", "d"}},
      {Json{{"ownerScope", " manual:torvane "}}, {"a", "c"}},
      {Json{{"ownerScope", "   "}}, {"a", "b", "c", "d"}},
      {Json{{"ownerScope", "manual:torvane"}, {"includeDrafts", false}}, {"a"}},
  };
  for (const auto& c : cases) {
    auto listed = list_torvane_tasks(*state, c.payload);
    ASSERT_TRUE(listed.ok());
    Json answer = json_with_prewritten_expanded(*listed);
    EXPECT_EQ(ids(answer["items"], "definitionId"), c.expected) << c.payload.dump();
    EXPECT_EQ(answer["count"], c.expected.size());
  }
  Json items = json_with_prewritten_expanded(*list_torvane_tasks(*state, Json::object()))["items"];
  // "10" < "2" by bytes: the later of the two "2"s wins.
  EXPECT_EQ(items[0]["latestExecution"]["executionId"], "x3");
  EXPECT_EQ(items[0]["prompt"], "p-a");
  EXPECT_EQ(items[0]["cooldown"], (Json{{"until", "9"}}));
  EXPECT_TRUE(items[0]["goal"].is_null());
  EXPECT_FALSE(items[0].contains("payload"));
  EXPECT_FALSE(items[0].contains("runtimeMode"));
  EXPECT_TRUE(items[1]["prompt"].is_null());
  EXPECT_TRUE(items[1]["latestExecution"].is_null());
  EXPECT_TRUE(items[1]["ownerScope"].is_null());
  EXPECT_EQ(items[0].size(), 37u);
}

TEST(TaskViews, StatsCountEverythingAndListTwelveRecent) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  ASSERT_TRUE(edit_store(*state, [](AppStore& store) {
    store_list<TorvaneJobDefinitionRecord>(
        store) = {definition("a", "m", false, true), definition("b", "m", true, true),
                  definition("c", "m", true, false), definition("d", "m", false, false)};
    auto& executions = store_list<TorvaneJobExecutionRecord>(store);
    const char* statuses[] = {"queued",        "leased",    "running",   "retrying",  "failed",
                              "dead_lettered", "succeeded", "completed", "cancelled", "Running"};
    for (int i = 0; i < 20; ++i)
      executions.push_back(execution("e" + std::to_string(i), "a", statuses[i % 10], "1", i < 5));
    return true;
  }));
  Json stats = *torvane_task_stats(*state, Json::object());
  EXPECT_EQ(stats["success"], true);
  EXPECT_EQ(stats["definitions"], (Json{{"total", 4}, {"drafts", 2}, {"active", 1}}));
  EXPECT_EQ(stats["executions"]["total"], 20);
  EXPECT_EQ(stats["executions"]["running"], 8);
  EXPECT_EQ(stats["executions"]["failed"], 4);
  std::vector<std::string> recent = ids(stats["executions"]["recent"], "executionId");
  ASSERT_EQ(recent.size(), 12u);
  EXPECT_EQ(recent.front(), "e5");
  EXPECT_EQ(recent.back(), "e16");
}

}  // namespace
}  // namespace zarvo
