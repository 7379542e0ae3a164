// The runtime tasks a session owns, in store order and stored form.
#include <gtest/gtest.h>

#include "agent_runs/owned_tasks.h"

namespace zarvo {
namespace {

TEST(OwnedTasks, OnlyTheSessionsTasksInStoreOrder) {
  std::vector<RuntimeTask> tasks(4);
  tasks[0].id = "t1";
  tasks[0].owner_session_id = "s";
  tasks[1].id = "t2";
  tasks[1].owner_session_id = "other";
  tasks[2].id = "t3";
  tasks[3].id = "t4";
  tasks[3].owner_session_id = "s";
  Json listed = session_owned_tasks_json(tasks, "s");
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0], record_to_value(tasks[0]));
  EXPECT_EQ(listed[1]["id"], "t4");
  EXPECT_EQ(session_owned_tasks_json(tasks, ""), Json::array());
}

}  // namespace
}  // namespace zarvo
