// The scheduler through `zarvo --headless` on planted stores, with no agent
// automation installed (every run fails with "torvane automation not
// available"): missed slots by policy, lost leases of a killed run, an
// orphan, retries into the dead letter and the cooldown, a quiet runner that
// writes nothing, the first tick after the start's first reply, and a slot
// missed while the program was killed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "app_state/app_store.h"
#include "helpers/error_text.h"
#include "helpers/time_ids.h"
#include "support/headless_child.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

using namespace std::chrono_literals;
constexpr int64_t kMinute = 60'000;
constexpr int64_t kHour = 60 * kMinute;

TorvaneScheduledTaskRecord interval_task(std::string id, int64_t next_run) {
  TorvaneScheduledTaskRecord t;
  t.id = std::move(id);
  t.name = t.id;
  t.enabled = true;
  t.mode = "interval";
  t.interval_minutes = 60;
  t.prompt = "p";
  t.created_at = "1";
  t.updated_at = "1";
  t.next_run_at = std::to_string(next_run);
  return t;
}

TorvaneJobDefinitionRecord policy_definition(const std::string& task_id, const std::string& policy) {
  TorvaneJobDefinitionRecord d;
  d.id = "jobdef-scheduled-" + task_id;
  d.source_kind = "scheduled";
  d.source_task_id = task_id;
  d.missed_run_policy = policy;
  return d;
}

AppStore ticking_store() {
  AppStore store = testing::initial_local_store();
  store.torvane_state.enabled = true;
  store.torvane_state.is_ticking = true;
  store.torvane_state.next_maintenance_at = std::to_string(now_millis() + 24 * kHour);
  return store;
}

struct Program {
  testing::HeadlessChild child;
  int id = 1;
  Program() : child(testing::start_headless(ZARVO_PROGRAM)) {}
  Json value(const char* channel, const Json& payload = Json::object()) {
    return testing::ask_channel(child, id++, channel, payload).reply["value"];
  }
  // Asks until `done` holds for the executions (each ask waits for its reply).
  Json executions_until(const std::function<bool(const Json&)>& done, std::chrono::seconds bound = 60s) {
    auto until = std::chrono::steady_clock::now() + bound;
    Json list;
    do {
      list = value("torvane:runner-list-job-executions");
      if (done(list)) return list;
      std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < until);
    ADD_FAILURE() << list.dump();
    return list;
  }
};

std::vector<Json> of_definition(const Json& list, const std::string& definition_id) {
  std::vector<Json> out;
  for (const auto& e : list)
    if (e["definitionId"] == definition_id) out.push_back(e);
  return out;
}

size_t with_status(const Json& list, const std::string& definition_id, const std::string& status) {
  size_t n = 0;
  for (const auto& e : of_definition(list, definition_id)) n += e["status"] == status;
  return n;
}

TEST(SchedulerHeadless, MissedSlotsLostLeasesOrphansRetriesAndTheCooldown) {
  testing::TempEnv env;
  int64_t start = now_millis();
  AppStore store = ticking_store();
  int64_t missed = start - 3 * kHour - 30 * kMinute;
  store.torvane_state.scheduled_tasks = {interval_task("single", missed), interval_task("catchup", missed),
                                         interval_task("drop", missed), interval_task("killed", start + 12 * kHour),
                                         interval_task("soon", start + 3000)};
  store.torvane_job_definitions = {policy_definition("single", "single"), policy_definition("catchup", " CatchUp "),
                                   policy_definition("drop", "drop"), policy_definition("killed", "single")};
  for (const char* status : {"running", "leased"}) {
    TorvaneJobExecutionRecord e;
    e.id = std::string("killed-") + status;
    e.definition_id = "jobdef-scheduled-killed";
    e.status = status;
    e.attempt_count = 1;
    e.last_heartbeat_at = std::to_string(start);
    e.updated_at = std::to_string(start);
    store.torvane_job_executions.push_back(e);
  }
  TorvaneJobExecutionRecord orphan;
  orphan.id = "orphan";
  orphan.definition_id = "jobdef-gone";
  orphan.status = "queued";
  store.torvane_job_executions.insert(store.torvane_job_executions.begin(), orphan);
  testing::write_file(env.app_data() / "zarvo-state.json", record_text(store));

  Program program;
  // The missed slots by policy, the killed run's leases retried at once, the orphan out of the way.
  Json list = program.executions_until([](const Json& l) {
    return of_definition(l, "jobdef-scheduled-single").size() == 1 &&
           of_definition(l, "jobdef-scheduled-catchup").size() == 4 &&
           with_status(l, "jobdef-scheduled-killed", "running") == 0 &&
           with_status(l, "jobdef-scheduled-killed", "leased") == 0 &&
           with_status(l, "jobdef-gone", "dead_lettered") == 1;
  });
  EXPECT_TRUE(of_definition(list, "jobdef-scheduled-drop").empty());
  EXPECT_EQ(of_definition(list, "jobdef-gone")[0]["lastError"], "任务定义不存在");
  for (const auto& e : of_definition(list, "jobdef-scheduled-killed"))
    EXPECT_EQ(e["lastError"], "Execution heartbeat expired");
  Json definitions = program.value("torvane:runner-list-job-definitions");
  for (const auto& d : definitions)
    if (d["id"] != "jobdef-scheduled-killed") {
      EXPECT_GT(std::stoll(d["nextDueAt"].get<std::string>()), start) << d.dump();
    }

  // A task due seconds after the start is queued at its slot.
  list = program.executions_until([](const Json& l) { return !of_definition(l, "jobdef-scheduled-soon").empty(); });
  Json soon = of_definition(list, "jobdef-scheduled-soon")[0];
  EXPECT_EQ(soon["scheduledForAt"], std::to_string(start + 3000));
  std::printf("queued %lld ms after its slot\n",
              static_cast<long long>(std::stoll(soon["createdAt"].get<std::string>()) - (start + 3000)));

  // Each run fails, is retried after 5 s and 15 s, and is dead-lettered at its
  // third attempt; three in a row switch the catch-up task off.
  list = program.executions_until(
      [](const Json& l) { return with_status(l, "jobdef-scheduled-catchup", "dead_lettered") >= 3; }, 120s);
  for (const auto& e : of_definition(list, "jobdef-scheduled-catchup")) {
    if (e["status"] != "dead_lettered") continue;
    EXPECT_EQ(e["attemptCount"], 3);
    // The installed torvane turn fails: the home has no model to answer it.
    ASSERT_TRUE(e["lastError"].is_string()) << e.dump();
    EXPECT_NE(e["lastError"], "torvane automation not available");
    EXPECT_FALSE(e["lastError"].get<std::string>().empty());
  }
  // Never two executions of one definition leased or running at once.
  for (const auto& e : list) EXPECT_NE(e["status"], "leased") << e.dump();
  Json tasks = program.value("torvane:runner-list-job-definitions");
  for (const auto& d : tasks)
    if (d["id"] == "jobdef-scheduled-catchup") {
      EXPECT_FALSE(d["enabled"].get<bool>());
      EXPECT_EQ(d["payload"]["cooldown"]["state"], "active");
    }
  testing::finish_headless(program.child);
}

// A ticking runner whose one task is due in twelve hours.
void plant_quiet_runner(const testing::TempEnv& env) {
  AppStore store = ticking_store();
  store.torvane_state.scheduled_tasks = {interval_task("later", now_millis() + 12 * kHour)};
  testing::write_file(env.app_data() / "zarvo-state.json", record_text(store));
}

TEST(SchedulerHeadless, AQuietRunnerSendsAndWritesNothing) {
  testing::TempEnv env;
  plant_quiet_runner(env);
  Program program;
  program.value("torvane:runner-list-job-definitions");
  // The loops start once that first reply is out; their first pass stamps
  // the runner and sends its view.
  std::string first_pass;
  ASSERT_TRUE(testing::read_output_until(program.child, first_pass, "torvane:runner-status", 60s)) << first_pass;
  // Let the first pass and its save settle: the start's settings and the
  // first tick in the store file itself, the journal folded into it in its
  // quiet time.
  std::this_thread::sleep_for(3s);
  const std::filesystem::path store_file = env.app_data() / "zarvo-state.json";
  const std::filesystem::path journal = env.app_data() / "zarvo-state.json.journal";
  auto settled = [&] {
    const std::string text = testing::read_file(store_file);
    return !std::filesystem::exists(journal) && text.find("\"workspace_dir\"") != std::string::npos &&
           text.find("\"lastTickAt\": \"") != std::string::npos;
  };
  for (auto until = std::chrono::steady_clock::now() + 60s; !settled() && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(settled());
  std::string before = testing::read_file(store_file);
  std::string pending;
  EXPECT_FALSE(testing::read_output_until(program.child, pending, "torvane:runner-status", 6s)) << pending;
  EXPECT_EQ(testing::read_file(env.app_data() / "zarvo-state.json"), before);
  EXPECT_FALSE(std::filesystem::exists(journal));
  // The end stops the loops and the program exits as usual.
  EXPECT_EQ(testing::finish_headless(program.child).exit_code, 0);
}

TEST(SchedulerHeadless, TheFirstTickAndItsStatusEventComeAfterTheFirstReply) {
  testing::TempEnv env;
  plant_quiet_runner(env);
  Program program;
  testing::HeadlessExchange first =
      testing::ask_channel(program.child, program.id++, "app:get-version", Json::object());
  EXPECT_TRUE(first.reply["ok"].get<bool>()) << first.reply.dump();
  for (const auto& [name, payload] : first.events) EXPECT_NE(name, "torvane:runner-status") << payload.dump();
  // The loops start once it is out: the first tick stamps the runner and sends its view.
  std::string pending;
  EXPECT_TRUE(testing::read_output_until(program.child, pending, "torvane:runner-status", 60s)) << pending;
  EXPECT_EQ(testing::finish_headless(program.child).exit_code, 0);
}

// The slot a program has set, as its store on disk holds it (none until its
// first pass has saved one other than `planted`).
std::optional<int64_t> stored_slot(const testing::TempEnv& env, const std::string& planted) {
  auto stored = read_app_store_json(testing::read_store_text(env.app_data() / "zarvo-state.json"));
  if (!stored.ok() || stored->torvane_state.scheduled_tasks.size() != 1) return std::nullopt;
  const auto& next = stored->torvane_state.scheduled_tasks[0].next_run_at;
  if (!next || *next == planted) return std::nullopt;
  return parse_optional_i64(next);
}

TEST(SchedulerHeadless, ARestartAfterAKillQueuesTheSlotMissedMeanwhile) {
  // A task due every minute, planted half a day ahead: the first pass of the
  // first program brings it to a minute after the pass's own time, so the
  // slot comes after that program looked however slow its start.
  for (int attempt = 1; attempt <= 3; ++attempt) {
    testing::TempEnv env;
    AppStore store = ticking_store();
    const std::string planted = std::to_string(now_millis() + 12 * kHour);
    TorvaneScheduledTaskRecord task = interval_task("t", 0);
    task.next_run_at = planted;
    task.interval_minutes = 1;
    store.torvane_state.scheduled_tasks = {task};
    testing::write_file(env.app_data() / "zarvo-state.json", record_text(store));
    std::optional<int64_t> slot;
    int64_t dead_at = 0;
    {
      Program first;
      // The loops start once this first reply is out.
      EXPECT_EQ(first.value("torvane:runner-list-job-executions"), Json::array());
      for (auto until = std::chrono::steady_clock::now() + 60s;
           !(slot = stored_slot(env, planted)) && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(20ms);
      ASSERT_TRUE(slot) << testing::read_store_text(env.app_data() / "zarvo-state.json");
      EXPECT_EQ(first.value("torvane:runner-list-job-executions"), Json::array());
      ::kill(first.child.pid, SIGKILL);
      int status = 0;
      ::waitpid(first.child.pid, &status, 0);
      dead_at = now_millis();
      ::close(first.child.in);
      ::close(first.child.out);
    }
    // The kill must come before the slot; a test held for longer than the
    // program's minute between its pass and the kill proves nothing, and is
    // taken again in a fresh home.
    if (dead_at >= *slot) {
      std::printf("the kill came %lld ms after the slot; again\n", static_cast<long long>(dead_at - *slot));
      continue;
    }
    while (now_millis() <= *slot) std::this_thread::sleep_for(100ms);
    Program second;
    Json list = second.executions_until([](const Json& l) { return !l.empty(); });
    ASSERT_EQ(list.size(), 1u) << list.dump();
    EXPECT_EQ(list[0]["scheduledForAt"], std::to_string(*slot));
    EXPECT_EQ(list[0]["trigger"], "scheduler");
    // Queued by the restart, not by the program before the kill.
    EXPECT_GT(std::stoll(list[0]["createdAt"].get<std::string>()), dead_at) << list.dump();
    testing::finish_headless(second.child);
    return;
  }
  FAIL() << "the kill came after the slot in every try";
}

}  // namespace
}  // namespace zarvo
