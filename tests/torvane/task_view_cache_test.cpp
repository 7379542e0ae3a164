// The task center's kept views: every list equals the list built anew (as
// expanded trees and as written texts) through changes of definitions,
// executions, tasks, deletions and additions, and only the views whose
// inputs changed are built again.
#include "commands/torvane_task_control/task_view_cache.h"

#include <gtest/gtest.h>

#include <functional>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "json/json_prewritten.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

TorvaneJobDefinitionRecord definition(int i) {
  TorvaneJobDefinitionRecord d;
  d.id = "jobdef-" + std::to_string(i);
  d.source_kind = "scheduled";
  d.source_task_id = "task-" + std::to_string(i);
  d.kind = "scheduled";
  d.title = "任务 " + std::to_string(i);
  d.enabled = true;
  d.trigger_kind = "interval";
  d.owner_scope = i % 2 ? "manual:torvane" : "other";
  d.requires_confirmation = i == 3;
  d.payload = Json{{"prompt", "p" + std::to_string(i)}, {"intervalMinutes", 60}, {"extra", {1, 2}}};
  d.updated_at = d.created_at = "1800000000000";
  return d;
}

TorvaneJobExecutionRecord execution(const std::string& id, int definition_index, const std::string& updated_at) {
  TorvaneJobExecutionRecord e;
  e.id = id;
  e.definition_id = "jobdef-" + std::to_string(definition_index);
  e.status = "succeeded";
  e.attempt_no = 1;
  e.updated_at = updated_at;
  return e;
}

class KeptViews : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json::object());
    ASSERT_TRUE(edit_store(*state, [](AppStore& store) {
      for (int i = 0; i < 6; ++i) store_list<TorvaneJobDefinitionRecord>(store).push_back(definition(i));
      store_list<TorvaneJobExecutionRecord>(store) = {execution("x1", 0, "5"), execution("x2", 0, "7"),
                                                      execution("x3", 1, "5"), execution("x4", 4, "3")};
      TorvaneScheduledTaskRecord task;
      task.id = "task-0";
      task.name = "任务 0";
      store_torvane_state(store).scheduled_tasks = {task};
      return true;
    }));
  }
  uint64_t views_made() {
    return *torvane_task_view_cache(*state).kept.with([](KeptTaskViews& kept) { return kept.views_made; });
  }
  size_t views_kept() {
    return *torvane_task_view_cache(*state).kept.with([](KeptTaskViews& kept) { return kept.views.size(); });
  }
  // Lists through the channel's body and checks the answer against the list
  // built anew from the same store.
  void expect_as_built(const Json& payload) {
    Result<Json> listed = list_torvane_tasks(*state, payload);
    ASSERT_TRUE(listed.ok()) << listed.error();
    TaskListFilter filter = task_list_filter(payload);
    Json built = *with_store(*state, [&](const AppStore& store) { return torvane_task_list_built(store, filter); });
    ASSERT_FALSE(json_holds_prewritten(built));
    ASSERT_TRUE(json_holds_prewritten(*listed) || built["items"].empty());
    EXPECT_EQ(json_with_prewritten_expanded(*listed), built);
    EXPECT_EQ(json_compact_text(*listed), json_compact_text(built));
    EXPECT_EQ(json_pretty_text(*listed), json_pretty_text(built));
  }
  testing::TempEnv env;
  std::unique_ptr<AppState> state;
};

const Json kFilters[] = {Json::object(), Json{{"includeDrafts", false}}, Json{{"ownerScope", "manual:torvane"}},
                         Json{{"ownerScope", "other"}, {"includeDrafts", false}}, Json{{"ownerScope", "none"}}};

TEST_F(KeptViews, EveryListEqualsTheListBuiltAnewAndOnlyChangedViewsAreMadeAgain) {
  struct Step {
    const char* name;
    std::function<void(AppStore&)> change;
    // Views made again by the first list after the change.
    uint64_t made;
  };
  auto defs = [](AppStore& store) -> StoreList<TorvaneJobDefinitionRecord>& {
    return store_list<TorvaneJobDefinitionRecord>(store);
  };
  auto runs = [](AppStore& store) -> std::vector<TorvaneJobExecutionRecord>& {
    return store_list<TorvaneJobExecutionRecord>(store);
  };
  const Step steps[] = {
      {"nothing", [](AppStore&) {}, 0},
      {"a definition's title", [&](AppStore& s) { defs(s)[1].title = "改名"; }, 1},
      {"a lifted payload key", [&](AppStore& s) { defs(s)[2].payload["prompt"] = "新的"; }, 1},
      {"a payload key the view leaves out", [&](AppStore& s) { defs(s)[2].payload["extra"] = Json::array(); }, 1},
      {"a member the view leaves out", [&](AppStore& s) { defs(s)[5].last_enqueued_at = "9"; }, 1},
      {"a draft confirmed", [&](AppStore& s) { defs(s)[3].requires_confirmation = false; }, 1},
      {"the latest execution's status", [&](AppStore& s) { runs(s)[1].status = "failed"; }, 1},
      {"an earlier execution", [&](AppStore& s) { runs(s)[0].status = "cancelled"; }, 0},
      {"an execution member the view leaves out", [&](AppStore& s) { runs(s)[1].output_summary = "done"; }, 0},
      {"a later execution", [&](AppStore& s) { runs(s).push_back(execution("x5", 0, "8")); }, 1},
      {"a first execution", [&](AppStore& s) { runs(s).push_back(execution("x6", 5, "1")); }, 1},
      {"an execution removed", [&](AppStore& s) { runs(s).erase(runs(s).begin() + 2); }, 1},
      {"the source task", [&](AppStore& s) { store_torvane_state(s).scheduled_tasks[0].name = "改名"; }, 0},
      {"a definition deleted", [&](AppStore& s) { defs(s).erase(defs(s).begin() + 4); }, 0},
      {"a definition added", [&](AppStore& s) { defs(s).push_back(definition(9)); }, 1},
      {"a definition added under a deleted one's id",
       [&](AppStore& s) {
         TorvaneJobDefinitionRecord d = definition(4);
         d.title = "重建";
         defs(s).push_back(d);
       },
       1},
      {"the order of the definitions", [&](AppStore& s) { std::swap(defs(s)[0], defs(s)[1]); }, 0},
      {"two definitions of one id",
       [&](AppStore& s) {
         TorvaneJobDefinitionRecord d = definition(0);
         d.title = "同号";
         defs(s).push_back(d);
       },
       1},
  };
  for (const Json& filter : kFilters) expect_as_built(filter);
  EXPECT_EQ(views_made(), 6u);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    ASSERT_TRUE(edit_store(*state, [&](AppStore& store) {
      step.change(store);
      return true;
    }));
    const uint64_t before = views_made();
    expect_as_built(Json::object());
    EXPECT_EQ(views_made() - before, step.made);
    for (const Json& filter : kFilters) expect_as_built(filter);
    EXPECT_EQ(views_made() - before, step.made) << "a filtered list made views again";
    size_t definitions =
        *with_store(*state, [](const AppStore& store) { return store_list<TorvaneJobDefinitionRecord>(store).size(); });
    EXPECT_EQ(views_kept(), definitions);
  }
}

TEST_F(KeptViews, ViewsOfDeletedDefinitionsAreDropped) {
  expect_as_built(Json::object());
  EXPECT_EQ(views_kept(), 6u);
  ASSERT_TRUE(edit_store(*state, [](AppStore& store) {
    store_list<TorvaneJobDefinitionRecord>(store).resize(2);
    return true;
  }));
  // A filtered list finds them gone too, and a list after it makes none.
  expect_as_built(Json{{"ownerScope", "none"}});
  EXPECT_EQ(views_kept(), 2u);
  const uint64_t made = views_made();
  expect_as_built(Json::object());
  EXPECT_EQ(views_made(), made);
}

TEST_F(KeptViews, ABrokenCacheLockAnswersItsText) {
  torvane_task_view_cache(*state).kept.mark_broken();
  Result<Json> listed = list_torvane_tasks(*state, Json::object());
  ASSERT_FALSE(listed.ok());
  EXPECT_EQ(listed.error(), "torvane task views lock 已损坏");
}

}  // namespace
}  // namespace zarvo
