// The "agent-runs:" channels through the dispatcher: how each reads its
// payload, the listings' order and limits, and the four steps of a cancel.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "app_state/streaming_curl_children.h"
#include "commands/dispatch.h"
#include "llm_transport/chat_runtime_entries.h"
#include "agent_runs/agent_runs.h"
#include "support/sleeping_child.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

class AgentRunChannels : public ::testing::Test {
 protected:
  testing::TempEnv env;
  std::unique_ptr<AppState> state = testing::make_test_app_state(env, Json::object());

  Json call(const char* channel, const Json& payload) {
    auto answer = dispatch_ipc_channel(*state, channel, payload);
    EXPECT_TRUE(answer.ok()) << channel << ": " << answer.error();
    return answer.ok() ? *answer : Json();
  }
  void add_runs(std::vector<AgentRunRecord> runs) {
    ASSERT_TRUE(edit_store(*state, [&](AppStore& s) {
      for (AgentRunRecord& run : runs) store_list<AgentRunRecord>(s).push_back(std::move(run));
      return true;
    }));
  }
  AgentRunRecord start(const std::string& session) {
    return change_store(*state,
                        [&](AppStore& s) {
                          AgentRunStart start;
                          start.source = "chat";
                          start.runtime_mode = "default";
                          start.session_id = session;
                          return start_agent_run(s, start);
                        })
        .value();
  }
  AgentRunRecord run(const std::string& id) {
    return with_store(*state, [&](const AppStore& s) { return *find_agent_run(s, id); }).value();
  }
  size_t entries(const std::string& id) {
    return with_store(*state,
                      [&](const AppStore& s) {
                        return list_agent_run_events(s, id, 0).size() + list_agent_run_logs(s, id, 0).size();
                      })
        .value();
  }
};

AgentRunRecord plain_run(std::string id, std::string status, int64_t updated) {
  AgentRunRecord run;
  run.id = std::move(id);
  run.status = std::move(status);
  run.updated_at = updated;
  return run;
}

std::vector<std::string> ids_of(const Json& list) {
  std::vector<std::string> out;
  for (const Json& item : list) out.push_back(item["id"].get<std::string>());
  return out;
}

using Ids = std::vector<std::string>;

TEST_F(AgentRunChannels, ListingsReadTheirPayloads) {
  std::vector<AgentRunRecord> runs;
  for (int i = 0; i < 120; ++i) runs.push_back(plain_run("r" + std::to_string(i), i % 2 ? "running" : "completed", i));
  add_runs(std::move(runs));
  EXPECT_EQ(ids_of(call("agent-runs:list", Json{{"status", " running "}, {"limit", 2}})), (Ids{"r119", "r117"}));
  struct Case {
    Json limit;
    size_t listed;
  } cases[] = {{0, 100}, {-5, 100}, {2.5, 100}, {"10", 100}, {nullptr, 100}, {3.0, 3}, {7, 7}, {500, 120}};
  for (const Case& c : cases) {
    EXPECT_EQ(call("agent-runs:list", Json{{"limit", c.limit}}).size(), c.listed) << c.limit.dump();
    EXPECT_EQ(call("agent-runs:list-active", Json{{"limit", c.limit}}).size(), std::min<size_t>(c.listed, 60))
        << c.limit.dump();
  }
  EXPECT_EQ(call("agent-runs:list", Json{{"status", "  "}}).size(), 100u);  // blank: no filter
  EXPECT_EQ(call("agent-runs:list", Json{{"status", 5}}).size(), 100u);
  EXPECT_EQ(call("agent-runs:list", Json("running")).size(), 100u);  // no object: every key absent
  EXPECT_TRUE(call("agent-runs:list", Json{{"status", "Running"}}).empty());
  Json first = call("agent-runs:list", Json{{"limit", 1}})[0];
  EXPECT_EQ(first.size(), 18u);
  EXPECT_EQ(first["progress"].size(), 7u);
  EXPECT_TRUE(first["completedAt"].is_null());
}

TEST_F(AgentRunChannels, OneRunItsEventsAndItsLines) {
  AgentRunRecord started = start("s");
  ASSERT_TRUE(edit_store(*state, [&](AppStore& s) {
    for (int i = 0; i < 250; ++i)
      record_agent_run_progress(s, started.id, "responding", "step " + std::to_string(i), std::nullopt);
    return true;
  }));
  EXPECT_EQ(call("agent-runs:get", Json{{"runId", " " + started.id + " "}})["status"], "running");
  for (const Json& payload : {Json{{"runId", "nope"}}, Json{{"runId", ""}}, Json::object(), Json(started.id)})
    EXPECT_TRUE(call("agent-runs:get", payload).is_null()) << payload.dump();
  Json events = call("agent-runs:events", Json{{"runId", started.id}});
  ASSERT_EQ(events.size(), 200u);
  EXPECT_EQ(events.back()["message"], "step 249");
  EXPECT_EQ(events.front()["message"], "step 50");
  EXPECT_EQ(call("agent-runs:events", Json{{"runId", started.id}, {"limit", 3}})[0]["message"], "step 247");
  Json logs = call("agent-runs:logs", Json{{"runId", started.id}});
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(logs[1]["message"], "agent run started");
  EXPECT_EQ(call("agent-runs:tail", Json{{"runId", started.id}, {"limit", 1}}),
            call("agent-runs:logs", Json{{"runId", started.id}, {"limit", 1}}));
  EXPECT_TRUE(call("agent-runs:events", Json{{"runId", "nope"}}).empty());
  EXPECT_TRUE(call("agent-runs:tail", Json::object()).empty());
}

TEST_F(AgentRunChannels, CancelEndsTheRunItsTurnAndItsChild) {
  AgentRunRecord started = start("streaming");
  ASSERT_TRUE(begin_chat_runtime_entry(*state, "streaming").ok());
  pid_t pid = testing::spawn_sleeping_group_child();
  ASSERT_GT(pid, 0);
  register_streaming_curl_child(*state, "streaming", make_shared_curl_child(pid));

  Json answer = call("agent-runs:cancel", Json{{"runId", started.id}, {"reason", " 用户停止 "}});
  EXPECT_EQ(answer, (Json{{"success", true}, {"runId", started.id}}));
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status));
  auto entry = chat_runtime_entry_copy(*state, "streaming");
  ASSERT_TRUE(entry);
  EXPECT_FALSE(entry->is_processing);
  EXPECT_TRUE(entry->cancel_requested);
  AgentRunRecord done = run(started.id);
  EXPECT_EQ(done.status, "cancelled");
  EXPECT_EQ(done.output_summary, std::optional<std::string>("用户停止"));
  EXPECT_FALSE(done.error);
  Json events = call("agent-runs:events", Json{{"runId", started.id}});
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[2]["eventType"], "cancelling");
  EXPECT_EQ(events[2]["message"], "用户停止");
  EXPECT_EQ(events[3]["eventType"], "cancelled");
}

TEST_F(AgentRunChannels, CancelWithoutAReasonAndOfEndedOrUnknownRuns) {
  AgentRunRecord started = start("s");
  EXPECT_EQ(call("agent-runs:cancel", Json{{"runId", started.id}})["success"], true);
  AgentRunRecord done = run(started.id);
  EXPECT_EQ(done.output_summary, std::optional<std::string>("agent run cancelled"));
  Json events = call("agent-runs:events", Json{{"runId", started.id}});
  EXPECT_EQ(events[2]["message"], "agent run cancellation requested");

  AgentRunRecord completed = start("t");
  ASSERT_TRUE(edit_store(*state, [&](AppStore& s) {
    return finish_agent_run(s, completed.id, "completed", std::string("chat response completed"), std::nullopt);
  }));
  AgentRunRecord before = run(completed.id);
  size_t entries_before = entries(completed.id);
  EXPECT_EQ(call("agent-runs:cancel", Json{{"runId", completed.id}, {"reason", "late"}}),
            (Json{{"success", true}, {"runId", completed.id}}));
  EXPECT_EQ(run(completed.id), before);
  EXPECT_EQ(entries(completed.id), entries_before);

  for (const Json& payload : {Json{{"runId", "agent-run-none"}}, Json::object(), Json(nullptr)})
    EXPECT_EQ(call("agent-runs:cancel", payload), (Json{{"success", false}, {"error", "agent run 不存在"}}));
}

TEST_F(AgentRunChannels, CancelTakesTheRunsTaskAlongUnlessItEnded) {
  AgentRunRecord with_task = start("s");
  AgentRunRecord with_done_task = start("t");
  ASSERT_TRUE(edit_store(*state, [&](AppStore& s) {
    RuntimeTask open;
    open.id = "task-open";
    open.status = "running";
    RuntimeTask done;
    done.id = "task-done";
    done.status = "completed";
    s.runtime_tasks = {open, done};
    for (AgentRunRecord& r : store_list<AgentRunRecord>(s))
      r.task_id = r.id == with_task.id ? "task-open" : "task-done";
    return true;
  }));
  for (const AgentRunRecord* r : {&with_task, &with_done_task})
    EXPECT_EQ(call("agent-runs:cancel", Json{{"runId", r->id}})["success"], true);
  auto tasks = with_store(*state, [](const AppStore& s) { return s.runtime_tasks; }).value();
  EXPECT_EQ(tasks[0].status, "cancelled");
  EXPECT_TRUE(tasks[0].completed_at);
  EXPECT_EQ(tasks[1].status, "completed");
}

TEST_F(AgentRunChannels, ABrokenStoreLockAndForeignNames) {
  state->store->mark_broken();
  for (const char* channel : {"agent-runs:list", "agent-runs:list-active", "agent-runs:get", "agent-runs:events",
                              "agent-runs:logs", "agent-runs:tail", "agent-runs:cancel"}) {
    auto answer = dispatch_ipc_channel(*state, channel, Json{{"runId", "x"}});
    ASSERT_FALSE(answer.ok()) << channel;
    EXPECT_EQ(answer.error(), "状态锁已损坏");
  }
  auto unknown = dispatch_ipc_channel(*state, "agent-runs:nope", Json::object());
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), "Zarvo host does not recognize channel `agent-runs:nope`.");
}

}  // namespace
}  // namespace zarvo
