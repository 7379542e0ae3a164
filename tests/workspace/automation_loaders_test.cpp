// The automation files of a space: work item files and the background runner
// file, with their defaults and the rules for keys of the wrong type.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_env.h"
#include "workspace/runner_state_file.h"
#include "workspace/work_item_files.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::TempEnv;
using testing::write_file;

class WorkItemFiles : public ::testing::Test {
 protected:
  void item(const std::string& name, const std::string& text) { write_file(env.root() / "work-items" / name, text); }
  WorkItemRecord only(const std::string& id) {
    for (const WorkItemRecord& w : load_work_items(env.root()))
      if (w.id == id) return w;
    ADD_FAILURE() << "no item " << id;
    return {};
  }
  TempEnv env;
};

TEST_F(WorkItemFiles, ALinkInPlaceOfTheWorkItemsFolderIsRefused) {
  const fs::path person = env.root() / "person";
  write_file(person / "mark.txt", "the person's own");
  fs::create_directories(env.root() / "torvane");
  fs::create_directory_symlink(person, env.root() / "torvane" / "work-items");
  auto torvane = HeldFolder::open_real(fs::canonical(env.root() / "torvane"));
  ASSERT_TRUE(torvane.ok()) << torvane.error();
  WorkItemRecord item;
  item.id = "w1";
  item.title = "工作项";
  Status written = write_work_item_file(*torvane, item);
  ASSERT_FALSE(written.ok());
  EXPECT_NE(written.error().find("是一个链接"), std::string::npos) << written.error();
  EXPECT_EQ(std::distance(fs::directory_iterator(person), {}), 1);
  // Without the link the item is written and read back.
  fs::remove(env.root() / "torvane" / "work-items");
  ASSERT_TRUE(write_work_item_file(*torvane, item).ok());
  auto items = load_work_items(env.root() / "torvane");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].title, "工作项");
}

TEST_F(WorkItemFiles, DefaultsAndIgnoredFiles) {
  item("item-1.json", R"({"status":"done"})");
  item("array.json", "[1]");
  item("CAPS.JSON", R"({"id":"caps"})");
  item("bad.json", "{");
  fs::create_directories(env.root() / "work-items" / "dir.json");
  auto items = load_work_items(env.root());
  ASSERT_EQ(items.size(), 2u);
  WorkItemRecord one = only("item-1.json");
  EXPECT_EQ(one.title, "未命名工作项");
  EXPECT_EQ(one.status, "done");
  EXPECT_EQ(one.effective_status, "done");  // goes by its status
  EXPECT_EQ(one.type, "task");
  EXPECT_EQ(one.schedule.mode, "none");
  EXPECT_EQ(one.created_at, "0");
  WorkItemRecord array = only("array.json");
  EXPECT_EQ(array.status, "pending");
  EXPECT_EQ(array.effective_status, "pending");
  EXPECT_FALSE(array.metadata.has_value());
  EXPECT_TRUE(load_work_items(env.root() / "missing").empty());
}

// A space left writes its items as <id>.json; a file of another name that
// holds the same id (put there by hand, or by an earlier product) is the
// same item, so the newer of the two is listed once.
TEST_F(WorkItemFiles, OneIdIsOneItemWhateverFilesHoldIt) {
  item("window.json", R"({"id":"work-window","title":"窗口工作项","status":"pending","updatedAt":"1000"})");
  item("work-window.json", R"({"id":"work-window","title":"窗口工作项","status":"done","updatedAt":"2000"})");
  item("other.json", R"({"id":"other","updatedAt":"1500"})");
  auto items = load_work_items(env.root());
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].id, "work-window");
  EXPECT_EQ(items[0].status, "done");
  EXPECT_EQ(items[1].id, "other");
}

TEST_F(WorkItemFiles, FieldRules) {
  item("a.json", R"({"id":"a","status":"pending","effective_status":"ready","priority":1.5,
    "dependsOn":"x","blockedBy":["y"],"metadata":null,"refs":{"projectIds":["p",1],"sessionIds":"s"},
    "schedule":{"mode":"weekly","weekdays":[1,"2",3,4.5],"interval_minutes":30,"runAt":"r","completed_rounds":-1},
    "completed_at":"c"})");
  item("b.json", R"({"id":"b","priority":-2,"blockedBy":["y"],"schedule":"daily","effectiveStatus":7,"status":"x"})");
  WorkItemRecord a = only("a");
  EXPECT_EQ(a.effective_status, "ready");
  EXPECT_EQ(a.priority, 0);
  EXPECT_TRUE(a.blocked_by.empty());  // "dependsOn" is present and decides
  ASSERT_TRUE(a.metadata.has_value());
  EXPECT_TRUE(a.metadata->is_null());
  EXPECT_EQ(a.refs.project_ids, std::vector<std::string>{"p"});
  EXPECT_TRUE(a.refs.session_ids.empty());
  EXPECT_EQ(a.schedule.mode, "weekly");
  EXPECT_EQ(a.schedule.weekdays, (std::vector<int64_t>{1, 3}));
  EXPECT_EQ(a.schedule.interval_minutes, 30);
  EXPECT_EQ(a.schedule.run_at, "r");
  EXPECT_EQ(a.schedule.completed_rounds, -1);
  EXPECT_EQ(a.completed_at, "c");
  WorkItemRecord b = only("b");
  EXPECT_EQ(b.priority, -2);
  EXPECT_EQ(b.blocked_by, std::vector<std::string>{"y"});
  EXPECT_EQ(b.schedule, WorkScheduleRecord{});
  EXPECT_EQ(b.effective_status, "x");  // a present key of the wrong type gives the default
}

TEST_F(WorkItemFiles, NewestFirstByteWiseAndStable) {
  item("1.json", R"({"id":"first","updatedAt":"5"})");
  item("2.json", R"({"id":"big","updatedAt":"1700000000000"})");
  item("3.json", R"({"id":"nine","updated_at":"9"})");
  auto items = load_work_items(env.root());
  std::vector<std::string> ids;
  for (const auto& w : items) ids.push_back(w.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"nine", "first", "big"}));
}

TEST(RunnerStateFile, NoFileGivesTheDefaultState) {
  TempEnv env;
  EXPECT_EQ(load_background_runner_state(env.root()), default_torvane_state());
  write_file(env.root() / "background-runner.json", "[]");
  EXPECT_EQ(load_background_runner_state(env.root()), default_torvane_state());
}

TEST(RunnerStateFile, FieldRulesAndTaskOrder) {
  TempEnv env;
  write_file(env.root() / "background-runner.json", R"({
    "enabled":"yes","interval_minutes":5,"keepAliveWhenNoWindow":false,"maxProjectsPerTick":2.5,
    "heartbeat":null,"lastTickAt":3,"next_tick_at":"n","lockState":"other",
    "projects":[{"id":"p"}],
    "scheduledTasks":{"zeta":{"id":"z"},"alpha":{"id":"a","enabled":false,"weekdays":[1,"x"]},"noid":{"name":"x"}},
    "long_cycle_tasks":{"one":{"id":"l1"}}})");
  TorvaneStateRecord s = load_background_runner_state(env.root());
  TorvaneStateRecord d = default_torvane_state();
  EXPECT_EQ(s.enabled, d.enabled);
  EXPECT_EQ(s.interval_minutes, 5);
  EXPECT_FALSE(s.keep_alive_when_no_window);
  EXPECT_EQ(s.max_projects_per_tick, d.max_projects_per_tick);
  EXPECT_TRUE(s.heartbeat.is_null());
  EXPECT_FALSE(s.last_tick_at.has_value());
  EXPECT_EQ(s.next_tick_at, "n");
  EXPECT_EQ(s.lock_state, d.lock_state);  // not read from the file
  EXPECT_TRUE(s.projects.empty());
  ASSERT_EQ(s.scheduled_tasks.size(), 2u);
  EXPECT_EQ(s.scheduled_tasks[0].id, "a");  // by member name: "alpha" before "zeta"
  EXPECT_FALSE(s.scheduled_tasks[0].enabled);
  EXPECT_EQ(s.scheduled_tasks[0].weekdays, std::vector<int64_t>{1});
  EXPECT_EQ(s.scheduled_tasks[1].id, "z");
  ASSERT_EQ(s.long_cycle_tasks.size(), 1u);

  write_file(env.root() / "background-runner.json", R"({"scheduledTasks":[{"id":"a"}]})");
  EXPECT_TRUE(load_background_runner_state(env.root()).scheduled_tasks.empty());
}

TEST(RunnerStateFile, TaskDefaults) {
  auto scheduled = scheduled_task_from_value(Json{{"id", "s"}});
  ASSERT_TRUE(scheduled);
  EXPECT_EQ(scheduled->name, "未命名任务");
  EXPECT_EQ(scheduled->mode, "interval");
  EXPECT_TRUE(scheduled->enabled);
  EXPECT_EQ(scheduled->created_at, "0");
  EXPECT_FALSE(scheduled->weekdays.has_value());
  auto cycle = long_cycle_task_from_value(Json{{"id", "l"}});
  ASSERT_TRUE(cycle);
  EXPECT_EQ(cycle->name, "未命名长周期任务");
  EXPECT_EQ(cycle->status, "paused");
  EXPECT_EQ(cycle->interval_minutes, 1440);
  EXPECT_EQ(cycle->total_rounds, 1);
  EXPECT_EQ(cycle->completed_rounds, 0);
  EXPECT_TRUE(cycle->enabled);
  for (const Json& refused : {Json(), Json::array(), Json{{"id", 1}}, Json{{"name", "x"}}}) {
    EXPECT_FALSE(scheduled_task_from_value(refused)) << refused.dump();
    EXPECT_FALSE(long_cycle_task_from_value(refused)) << refused.dump();
  }
}

}  // namespace
}  // namespace zarvo
