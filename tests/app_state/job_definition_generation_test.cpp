// The job definitions' generation: the accessor that hands the definitions
// out to change advances it, reading them or other lists leaves it, and a
// store made, copied or replaced starts from a number of its own.
#include "app_state/job_definition_generation.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "app_state/app_store.h"
#include "app_state/store_lists.h"

namespace zarvo {
namespace {

TEST(JobDefinitionGeneration, ChangeableAccessesAdvanceItAndReadsLeaveIt) {
  AppStore store;
  store_list<TorvaneJobDefinitionRecord>(store).resize(2);
  struct Case {
    const char* name;
    std::function<void(AppStore&)> access;
    bool advances;
  } cases[] = {
      {"store_list", [](AppStore& s) { store_list<TorvaneJobDefinitionRecord>(s); }, true},
      {"const read", [](AppStore& s) { store_list<TorvaneJobDefinitionRecord>(std::as_const(s)); }, false},
      {"the executions", [](AppStore& s) { store_list<TorvaneJobExecutionRecord>(s).emplace_back(); }, false},
      {"another list", [](AppStore& s) { store_list<WorkItemRecord>(s); }, false},
  };
  for (const Case& c : cases) {
    const uint64_t before = job_definition_generation(store);
    c.access(store);
    EXPECT_EQ(job_definition_generation(store) != before, c.advances) << c.name;
  }
  AppStore copy = store;
  EXPECT_NE(job_definition_generation(copy), job_definition_generation(store));
  const uint64_t copied = job_definition_generation(copy);
  copy = store;
  EXPECT_NE(job_definition_generation(copy), copied);
  AppStore moved = std::move(copy);
  EXPECT_NE(job_definition_generation(moved), job_definition_generation(store));
}

}  // namespace
}  // namespace zarvo
