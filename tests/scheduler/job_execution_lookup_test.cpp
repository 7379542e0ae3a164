// The job executions found by id and by definition through the positions
// kept beside their list: after appends, changes in place, erases, a
// reorder through the plain accessor and a copy, each lookup answers what a
// walk over the list answers.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app_state/app_store.h"
#include "app_state/store_lists.h"
#include "scheduler/job_queue.h"

namespace zarvo {
namespace {

TorvaneJobExecutionRecord execution(std::string id, std::string definition_id, std::string status) {
  TorvaneJobExecutionRecord e;
  e.id = std::move(id);
  e.definition_id = std::move(definition_id);
  e.status = std::move(status);
  return e;
}

std::optional<size_t> walked_position(const AppStore& store, const std::string& id) {
  const auto& list = store_list<TorvaneJobExecutionRecord>(store);
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].id == id) return i;
  return std::nullopt;
}

// Every id and definition the steps use, looked up both ways.
void expect_lookups_agree(AppStore& store, const std::string& step) {
  const std::vector<std::string> ids = {"e0", "e1", "e2", "e3", "e4", "e5", "fresh", "gone"};
  for (const std::string& id : ids) {
    const std::optional<size_t> walked = walked_position(std::as_const(store), id);
    TorvaneJobExecutionRecord* found = find_job_execution(store, id);
    ASSERT_EQ(found != nullptr, walked.has_value()) << step << ": " << id;
    if (found) {
      EXPECT_EQ(found, &store.torvane_job_executions[*walked]) << step << ": " << id;
    }
  }
  for (const std::string& definition : {"d0", "d1", "d2"}) {
    EXPECT_EQ(has_active_job_execution(std::as_const(store), definition),
              has_active_job_execution(store.torvane_job_executions, definition))
        << step << ": " << definition;
  }
}

TEST(JobExecutionLookup, AnswersWhatAWalkAnswersAfterEveryKindOfChange) {
  AppStore store;
  for (int i = 0; i < 4; ++i)
    append_to_store_list(store, execution("e" + std::to_string(i), "d" + std::to_string(i % 2),
                                          i % 2 ? "succeeded" : "queued"));
  expect_lookups_agree(store, "first appends");
  struct Step {
    const char* name;
    std::function<void(AppStore&)> change;
  };
  const std::vector<Step> steps = {
      {"an append", [](AppStore& s) { append_to_store_list(s, execution("e4", "d2", "running")); }},
      {"a change in place", [](AppStore& s) { store_element_to_change<TorvaneJobExecutionRecord>(s, 0).status = "succeeded"; }},
      {"an erase before the others", [](AppStore& s) { erase_from_store_list<TorvaneJobExecutionRecord>(s, 1); }},
      {"an id held twice", [](AppStore& s) { append_to_store_list(s, execution("e2", "d1", "queued")); }},
      {"a reorder through the plain accessor",
       [](AppStore& s) {
         auto& list = store_list<TorvaneJobExecutionRecord>(s);
         std::swap(list.front(), list.back());
       }},
      {"an append after it", [](AppStore& s) { append_to_store_list(s, execution("fresh", "d0", "retrying")); }},
      {"a replaced list",
       [](AppStore& s) {
         store_list<TorvaneJobExecutionRecord>(s) = {execution("e5", "d2", "queued"), execution("e0", "d1", "leased")};
       }},
      {"a copy of the store", [](AppStore& s) { s = AppStore(s); }},
  };
  for (const Step& step : steps) {
    step.change(store);
    expect_lookups_agree(store, step.name);
  }
}

// A named claim takes the first execution of that id that may run, also
// when the id is held twice and the first one may not.
TEST(JobExecutionLookup, ANamedClaimOfAnIdHeldTwiceTakesTheOneThatMayRun) {
  AppStore store;
  TorvaneJobDefinitionRecord d;
  d.id = "d0";
  d.kind = "custom";
  d.payload = Json{{"prompt", "做事"}};
  store.torvane_job_definitions.push_back(d);
  append_to_store_list(store, execution("same", "d0", "succeeded"));
  append_to_store_list(store, execution("other", "d0", "succeeded"));
  append_to_store_list(store, execution("same", "d0", "queued"));
  auto claimed = claim_job_execution(store, 1000, std::string("same"), {});
  ASSERT_TRUE(claimed.ok()) << claimed.error();
  ASSERT_TRUE(claimed->has_value());
  EXPECT_EQ(store.torvane_job_executions[2].status, "leased");
  EXPECT_EQ(store.torvane_job_executions[0].status, "succeeded");
  // Held once: the named one is taken, the others stay.
  append_to_store_list(store, execution("alone", "d0", "queued"));
  store_element_to_change<TorvaneJobExecutionRecord>(store, 2).status = "succeeded";
  claimed = claim_job_execution(store, 1000, std::string("alone"), {});
  ASSERT_TRUE(claimed.ok() && claimed->has_value());
  EXPECT_EQ((*claimed)->execution_id, "alone");
  EXPECT_EQ(store.torvane_job_executions[3].status, "leased");
  claimed = claim_job_execution(store, 1000, std::string("missing"), {});
  ASSERT_TRUE(claimed.ok());
  EXPECT_FALSE(claimed->has_value());
}

}  // namespace
}  // namespace zarvo
