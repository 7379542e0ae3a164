// Agent runs in the store: the steps of a run's life with the events and log
// lines each writes, the summaries, the log cap, the finder and the listings.
#include "agent_runs/agent_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app_state/app_store.h"

namespace zarvo {
namespace {

AgentRunStart chat_start(std::string session = "s") {
  AgentRunStart start;
  start.source = "chat";
  start.runtime_mode = "default";
  start.session_id = std::move(session);
  start.input_summary = "hello";
  start.metadata = Json{{"channel", "chat:send-message"}};
  return start;
}

const AgentRunRecord& stored(const AppStore& store, const std::string& id) {
  for (const AgentRunRecord& run : store.agent_runs)
    if (run.id == id) return run;
  throw std::runtime_error("no run " + id);
}

std::vector<AgentRunEventRecord> events_of(const AppStore& store, const std::string& id) {
  return list_agent_run_events(store, id, 0);
}
std::vector<AgentRunLogRecord> logs_of(const AppStore& store, const std::string& id) {
  return list_agent_run_logs(store, id, 0);
}

AgentRunRecord plain_run(std::string id, std::string status, int64_t updated, std::string session = "s",
                         std::string source = "chat") {
  AgentRunRecord run;
  run.id = std::move(id);
  run.status = std::move(status);
  run.updated_at = updated;
  run.session_id = std::move(session);
  run.source = std::move(source);
  return run;
}

TEST(AgentRuns, StartWritesTwoEventsAndTwoInfoLines) {
  AppStore store;
  AgentRunRecord run = start_agent_run(store, chat_start());
  EXPECT_EQ(run.id.rfind("agent-run-", 0), 0u);
  EXPECT_EQ(run.status, "running");
  EXPECT_EQ(run.progress.phase, "starting");
  EXPECT_EQ(run.progress.message, std::optional<std::string>("agent run started"));
  EXPECT_TRUE(run.started_at);
  EXPECT_EQ(run.root_run_id, run.id);
  EXPECT_EQ(run, stored(store, run.id));
  auto events = events_of(store, run.id);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].event_type, "queued");
  EXPECT_EQ(events[0].phase, std::optional<std::string>("queued"));
  EXPECT_EQ(events[0].message, std::optional<std::string>("agent run queued"));
  EXPECT_EQ(events[0].payload, (Json{{"source", "chat"},
                                     {"runtimeMode", "default"},
                                     {"sessionId", "s"},
                                     {"taskId", nullptr},
                                     {"roleId", nullptr}}));
  EXPECT_EQ(events[1].event_type, "started");
  EXPECT_EQ(events[1].phase, std::optional<std::string>("starting"));
  EXPECT_TRUE(events[1].payload.is_null());
  auto logs = logs_of(store, run.id);
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(logs[0].level, "info");
  EXPECT_EQ(logs[0].message, "agent run queued");
  EXPECT_EQ(logs[1].message, "agent run started");
  EXPECT_TRUE(logs[1].payload.is_null());
}

TEST(AgentRuns, RootOfAChain) {
  AppStore store;
  AgentRunRecord top = start_agent_run(store, chat_start());
  AgentRunStart child = chat_start();
  child.parent_run_id = top.id;
  AgentRunRecord middle = start_agent_run(store, child);
  EXPECT_EQ(middle.root_run_id, top.id);
  child.parent_run_id = middle.id;
  EXPECT_EQ(start_agent_run(store, child).root_run_id, top.id);
  child.parent_run_id = "agent-run-unknown";
  EXPECT_EQ(start_agent_run(store, child).root_run_id, std::optional<std::string>("agent-run-unknown"));
  // A parent without a root of its own (an older store's run) is the root.
  store.agent_runs.push_back(plain_run("rootless", "completed", 1));
  child.parent_run_id = "rootless";
  EXPECT_EQ(start_agent_run(store, child).root_run_id, std::optional<std::string>("rootless"));
}

TEST(AgentRuns, Summaries) {
  struct Case {
    std::string text;
    size_t count;
    std::string expected;
  } cases[] = {
      {std::string(600, 'a'), 500, std::string(500, 'a') + "..."},
      {std::string(500, 'a'), 500, std::string(500, 'a')},
      {" \n" + std::string(500, 'b') + "\t\n", 500, std::string(500, 'b')},
      {"\u3000 空白 \u3000", 500, "空白"},
      {"   ", 500, ""},
      {"字字字字", 2, "字字..."},
  };
  for (const Case& c : cases) EXPECT_EQ(clip_run_text(c.text, c.count), c.expected) << c.text;

  AppStore store;
  AgentRunStart start = chat_start();
  start.input_summary = std::string(600, 'x');
  AgentRunRecord run = start_agent_run(store, start);
  EXPECT_EQ(run.input_summary, std::string(500, 'x') + "...");
  finish_agent_run(store, run.id, "completed", std::string(1001, 'o'), std::nullopt);
  EXPECT_EQ(stored(store, run.id).output_summary, std::string(1000, 'o') + "...");
  EXPECT_EQ(stored(store, run.id).progress.message, std::string(500, 'o') + "...");
  // The event and the line keep the text whole.
  EXPECT_EQ(events_of(store, run.id).back().message, std::string(1001, 'o'));
  EXPECT_EQ(logs_of(store, run.id).back().message, std::string(1001, 'o'));
  finish_agent_run(store, run.id, "completed", std::string(1000, 'o'), std::nullopt);
  EXPECT_EQ(stored(store, run.id).output_summary, std::string(1000, 'o'));
}

TEST(AgentRuns, ProgressChangesPhaseAndMessageOnly) {
  AppStore store;
  AgentRunRecord run = start_agent_run(store, chat_start());
  Json route{{"intent", "chat"}};
  EXPECT_TRUE(record_agent_run_progress(store, run.id, "routing", std::string("runtime route resolved"), route));
  const AgentRunRecord& now = stored(store, run.id);
  EXPECT_EQ(now.status, "running");
  EXPECT_EQ(now.progress.phase, "routing");
  EXPECT_EQ(events_of(store, run.id).back().payload, route);
  EXPECT_TRUE(record_agent_run_progress(store, run.id, "responding", std::nullopt, std::nullopt));
  EXPECT_FALSE(stored(store, run.id).progress.message);
  EXPECT_TRUE(events_of(store, run.id).back().payload.is_null());
  EXPECT_EQ(logs_of(store, run.id).size(), 2u);
  EXPECT_FALSE(record_agent_run_progress(store, "agent-run-none", "routing", std::nullopt, route));
  EXPECT_EQ(store.agent_run_events.size(), 4u);
}

TEST(AgentRuns, CancelRequests) {
  AppStore store;
  AgentRunRecord run = start_agent_run(store, chat_start());
  EXPECT_TRUE(request_agent_run_cancel(store, run.id, std::nullopt));
  EXPECT_EQ(stored(store, run.id).status, "cancelling");
  EXPECT_EQ(stored(store, run.id).progress.message, std::optional<std::string>("agent run cancellation requested"));
  EXPECT_EQ(events_of(store, run.id).back().event_type, "cancelling");
  EXPECT_EQ(logs_of(store, run.id).back().level, "warn");
  EXPECT_EQ(logs_of(store, run.id).back().message, "agent run cancellation requested");

  AgentRunRecord other = start_agent_run(store, chat_start("t"));
  EXPECT_TRUE(request_agent_run_cancel(store, other.id, std::string("用户取消")));
  EXPECT_EQ(stored(store, other.id).progress.message, std::optional<std::string>("用户取消"));
  EXPECT_FALSE(stored(store, other.id).error);

  // A final run: true, and nothing at all changes.
  finish_agent_run(store, other.id, "completed", std::string("done"), std::nullopt);
  AppStore before = store;
  EXPECT_TRUE(request_agent_run_cancel(store, other.id, std::nullopt));
  EXPECT_EQ(store.agent_runs, before.agent_runs);
  EXPECT_EQ(store.agent_run_events, before.agent_run_events);
  EXPECT_EQ(store.agent_run_logs, before.agent_run_logs);
  EXPECT_FALSE(request_agent_run_cancel(store, "agent-run-none", std::nullopt));
}

TEST(AgentRuns, Finishes) {
  struct Case {
    const char* word;
    std::optional<std::string> summary;
    std::optional<std::string> error;
    const char* status;
    const char* level;
    std::optional<std::string> message;
    const char* line;
  } cases[] = {
      {"completed", "chat response completed", std::nullopt, "completed", "info", "chat response completed",
       "chat response completed"},
      {"done", std::nullopt, std::nullopt, "failed", "error", std::nullopt, "agent run finished"},
      {"", std::nullopt, "boom", "failed", "error", "boom", "boom"},
      {"cancelled", "agent run cancelled", std::nullopt, "cancelled", "error", "agent run cancelled",
       "agent run cancelled"},
      {"failed", "summary wins", "and the error stays", "failed", "error", "summary wins", "summary wins"},
  };
  for (const Case& c : cases) {
    AppStore store;
    AgentRunRecord run = start_agent_run(store, chat_start());
    EXPECT_TRUE(finish_agent_run(store, run.id, c.word, c.summary, c.error));
    const AgentRunRecord& done = stored(store, run.id);
    EXPECT_EQ(done.status, c.status) << c.word;
    EXPECT_EQ(done.progress.phase, c.status);
    EXPECT_EQ(done.progress.message, c.message);
    EXPECT_EQ(done.output_summary, c.summary);
    EXPECT_EQ(done.error, c.error);
    EXPECT_TRUE(done.completed_at);
    EXPECT_EQ(done.started_at, run.started_at);
    AgentRunEventRecord event = events_of(store, run.id).back();
    EXPECT_EQ(event.event_type, c.status);
    EXPECT_EQ(event.message, c.message);
    EXPECT_EQ(event.payload, (Json{{"status", c.status}, {"error", c.error ? Json(*c.error) : Json(nullptr)}}));
    AgentRunLogRecord line = logs_of(store, run.id).back();
    EXPECT_EQ(line.level, c.level);
    EXPECT_EQ(line.message, c.line);
  }
  AppStore store;
  EXPECT_FALSE(finish_agent_run(store, "agent-run-none", "completed", std::nullopt, std::nullopt));
  EXPECT_TRUE(store.agent_run_events.empty());

  // No guard: a finished run is finished again.
  AgentRunRecord run = start_agent_run(store, chat_start());
  finish_agent_run(store, run.id, "completed", std::string("first"), std::nullopt);
  finish_agent_run(store, run.id, "failed", std::nullopt, std::string("second"));
  EXPECT_EQ(stored(store, run.id).status, "failed");
  EXPECT_EQ(events_of(store, run.id).size(), 4u);
  EXPECT_EQ(logs_of(store, run.id).size(), 4u);
}

TEST(AgentRuns, ErrorsAreReadForACancel) {
  struct Case {
    const char* error;
    const char* status;
  } cases[] = {
      {"provider timed out", "failed"},  {"chat generation cancelled", "cancelled"},
      {"User CANCELED it", "cancelled"}, {"ＣＡＮＣＥＬ", "failed"},
      {"transport failure", "failed"},
  };
  for (const Case& c : cases) {
    AppStore store;
    AgentRunRecord run = start_agent_run(store, chat_start());
    classify_agent_run_error(store, run.id, c.error);
    EXPECT_EQ(stored(store, run.id).status, c.status) << c.error;
    EXPECT_EQ(stored(store, run.id).error, std::optional<std::string>(c.error));
    EXPECT_FALSE(stored(store, run.id).output_summary);
  }
}

TEST(AgentRuns, TheTurnsLateErrorLeavesACancelledRunAsTheCancelLeftIt) {
  AppStore store;
  AgentRunRecord run = start_agent_run(store, chat_start());
  finish_agent_run(store, run.id, "cancelled", std::string("不再需要"), std::nullopt);
  const size_t events = events_of(store, run.id).size();
  classify_agent_run_error(store, run.id, "chat generation cancelled");
  EXPECT_EQ(stored(store, run.id).status, "cancelled");
  EXPECT_EQ(stored(store, run.id).output_summary, std::optional<std::string>("不再需要"));
  EXPECT_FALSE(stored(store, run.id).error);
  EXPECT_EQ(events_of(store, run.id).size(), events);
}

TEST(AgentRuns, TheLogKeepsTwoHundredLinesARun) {
  AppStore store;
  AgentRunRecord kept = start_agent_run(store, chat_start("other"));
  AgentRunRecord run = start_agent_run(store, chat_start());
  // 2 lines each so far; 198 cancel lines bring the run to 200.
  for (int i = 0; i < 198; ++i) {
    store.agent_runs.back().status = "running";
    request_agent_run_cancel(store, run.id, "line " + std::to_string(i));
  }
  ASSERT_EQ(logs_of(store, run.id).size(), 200u);
  EXPECT_EQ(logs_of(store, run.id).front().message, "agent run queued");
  store.agent_runs.back().status = "running";
  request_agent_run_cancel(store, run.id, std::string("the 201st"));
  auto logs = logs_of(store, run.id);
  ASSERT_EQ(logs.size(), 200u);
  EXPECT_EQ(logs.front().message, "agent run started");
  EXPECT_EQ(logs.back().message, "the 201st");
  EXPECT_EQ(logs_of(store, kept.id).size(), 2u);
  EXPECT_EQ(store.agent_run_logs.size(), 202u);

  // A store read from a file (the counts not known) is counted once.
  AppStore copy = store;
  copy.agent_runs.back().status = "running";
  request_agent_run_cancel(copy, run.id, std::string("after a copy"));
  EXPECT_EQ(logs_of(copy, run.id).size(), 200u);
  EXPECT_EQ(logs_of(copy, run.id).back().message, "after a copy");
  // Events are not limited.
  EXPECT_EQ(events_of(store, run.id).size(), 201u);
}

TEST(AgentRuns, TheSessionsActiveRun) {
  AppStore store;
  store.agent_runs = {plain_run("a", "running", 5),
                      plain_run("b", "waiting_approval", 9, "s", "runtime-query"),
                      plain_run("c", "completed", 20),
                      plain_run("d", "running", 9),
                      plain_run("e", "running", 30, "other"),
                      plain_run("f", "starting", 40, "s", "session-bridge")};
  store.agent_runs.push_back(plain_run("g", "running", 50));
  store.agent_runs.back().session_id.reset();
  auto found = [&](std::vector<std::string_view> sources) {
    auto run = find_agent_run_for_session(store, "s", sources);
    return run ? run->id : std::string("none");
  };
  EXPECT_EQ(found({"chat", "runtime-query"}), "d");  // the later of equal times
  EXPECT_EQ(found({"chat"}), "d");
  EXPECT_EQ(found({"runtime-query"}), "b");
  EXPECT_EQ(found({}), "f");
  EXPECT_EQ(found({"torvane"}), "none");
  finish_agent_run(store, "d", "completed", std::nullopt, std::nullopt);
  finish_agent_run(store, "f", "completed", std::nullopt, std::nullopt);
  // "d" and "f" ended: the newest active ones are older.
  EXPECT_EQ(found({"chat", "runtime-query"}), "b");
  EXPECT_EQ(found({"chat"}), "a");
}

TEST(AgentRuns, ClosingASessionAndMarkingInterruptedRuns) {
  AppStore store;
  store.agent_runs = {plain_run("a", "running", 1), plain_run("b", "waiting_approval", 2, "s", "runtime-query"),
                      plain_run("c", "completed", 3), plain_run("d", "running", 4, "other")};
  store.agent_runs[2].output_summary = "kept";
  EXPECT_EQ(close_agent_runs_for_session(store, "s", std::string("chat generation cancelled")), 2u);
  for (const char* id : {"a", "b"}) {
    EXPECT_EQ(stored(store, id).status, "cancelled");
    EXPECT_EQ(stored(store, id).output_summary, std::optional<std::string>("chat generation cancelled"));
    EXPECT_FALSE(stored(store, id).error);
    auto events = events_of(store, id);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].event_type, "cancelling");
    EXPECT_EQ(events[1].event_type, "cancelled");
    auto logs = logs_of(store, id);
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[0].level, "warn");
    EXPECT_EQ(logs[1].level, "error");
  }
  EXPECT_EQ(stored(store, "c").output_summary, std::optional<std::string>("kept"));
  EXPECT_TRUE(events_of(store, "c").empty());
  EXPECT_EQ(close_agent_runs_for_session(store, "s", std::nullopt), 0u);

  store.agent_runs.push_back(plain_run("e", "waiting_approval", 5, "x", "runtime-query"));
  EXPECT_EQ(close_agent_runs_for_session(store, "x", std::nullopt), 1u);
  EXPECT_EQ(stored(store, "e").output_summary, std::optional<std::string>("agent run cancelled"));
  EXPECT_EQ(stored(store, "e").progress.message, std::optional<std::string>("agent run cancelled"));

  store.agent_runs.push_back(plain_run("f", "waiting_approval", 6, "y", "runtime-query"));
  store.agent_runs.push_back(plain_run("g", "starting", 7));
  store.agent_runs.push_back(plain_run("h", "queued", 8));
  store.agent_runs.push_back(plain_run("i", "cancelling", 9));
  store.agent_runs.push_back(plain_run("j", "Running", 10));
  EXPECT_EQ(mark_interrupted_agent_runs(store, "agent run interrupted by application restart"), 5u);
  for (const char* id : {"d", "f", "g", "h", "i"}) {
    EXPECT_EQ(stored(store, id).status, "failed") << id;
    EXPECT_EQ(stored(store, id).error, std::optional<std::string>("agent run interrupted by application restart"));
  }
  EXPECT_EQ(stored(store, "j").status, "Running");
  EXPECT_EQ(mark_interrupted_agent_runs(store, "again"), 0u);
}

TEST(AgentRuns, Listings) {
  AppStore store;
  store.agent_runs = {plain_run("a", "running", 5), plain_run("b", "completed", 9), plain_run("c", "running", 9),
                      plain_run("d", "failed", 1), plain_run("e", "waiting_approval", 7)};
  auto ids = [](const std::vector<AgentRunRecord>& runs) {
    std::vector<std::string> out;
    for (const AgentRunRecord& run : runs) out.push_back(run.id);
    return out;
  };
  using Ids = std::vector<std::string>;
  EXPECT_EQ(ids(list_agent_runs(store, std::nullopt, 0)), (Ids{"b", "c", "e", "a", "d"}));
  EXPECT_EQ(ids(list_agent_runs(store, std::nullopt, 3)), (Ids{"b", "c", "e"}));
  EXPECT_EQ(ids(list_agent_runs(store, std::string("running"), 0)), (Ids{"c", "a"}));
  EXPECT_EQ(ids(list_agent_runs(store, std::string("running"), 1)), (Ids{"c"}));
  EXPECT_EQ(ids(list_agent_runs(store, std::string("Running"), 0)), Ids{});
  EXPECT_EQ(ids(list_active_agent_runs(store, 0)), (Ids{"c", "e", "a"}));
  EXPECT_EQ(ids(list_active_agent_runs(store, 2)), (Ids{"c", "e"}));

  for (int i = 0; i < 8; ++i) {
    AgentRunEventRecord event;
    event.id = 100 + i;
    event.run_id = "a";
    event.event_type = "e" + std::to_string(i);
    // Appended out of time order, two of one millisecond.
    event.created_at = i == 2 ? 1 : 10 + i / 2;
    store.agent_run_events.push_back(event);
    event.run_id = "b";
    store.agent_run_events.push_back(event);
  }
  auto types = [](const std::vector<AgentRunEventRecord>& events) {
    std::vector<std::string> out;
    for (const AgentRunEventRecord& event : events) out.push_back(event.event_type);
    return out;
  };
  EXPECT_EQ(types(list_agent_run_events(store, "a", 0)), (Ids{"e2", "e0", "e1", "e3", "e4", "e5", "e6", "e7"}));
  EXPECT_EQ(types(list_agent_run_events(store, "a", 5)), (Ids{"e3", "e4", "e5", "e6", "e7"}));
  EXPECT_EQ(types(list_agent_run_events(store, "a", 50)).size(), 8u);
  EXPECT_TRUE(list_agent_run_events(store, "z", 0).empty());
  EXPECT_EQ(find_agent_run(store, "e")->status, "waiting_approval");
  EXPECT_FALSE(find_agent_run(store, ""));

  // The positions kept of each run's events follow appends, and a list
  // changed behind them (an event dropped, the store copied) is counted
  // again: always the plain walk's answer.
  auto walked = [&](const AppStore& s, const std::string& id) {
    std::vector<std::string> out;
    std::vector<const AgentRunEventRecord*> picked;
    for (const auto& event : s.agent_run_events)
      if (event.run_id == id) picked.push_back(&event);
    std::stable_sort(picked.begin(), picked.end(), [](auto* x, auto* y) { return x->created_at < y->created_at; });
    for (auto* event : picked) out.push_back(event->event_type);
    return out;
  };
  AgentRunEventRecord late;
  late.id = 999;
  late.run_id = "b";
  late.event_type = "late";
  late.created_at = 50;
  store.agent_run_events.push_back(late);
  EXPECT_EQ(types(list_agent_run_events(store, "b", 0)), walked(store, "b"));
  store.agent_run_events.erase(store.agent_run_events.begin() + 3);
  EXPECT_EQ(types(list_agent_run_events(store, "a", 0)), walked(store, "a"));
  EXPECT_EQ(types(list_agent_run_events(store, "b", 0)), walked(store, "b"));
  store.agent_run_events.erase(store.agent_run_events.begin());
  store.agent_run_events.push_back(late);
  EXPECT_EQ(types(list_agent_run_events(store, "a", 0)), walked(store, "a"));
  EXPECT_EQ(types(list_agent_run_events(store, "b", 0)), walked(store, "b"));
  AppStore copy = store;
  copy.agent_run_events.resize(4);
  EXPECT_EQ(types(list_agent_run_events(copy, "b", 0)), walked(copy, "b"));
  EXPECT_EQ(types(list_agent_run_events(store, "b", 0)), walked(store, "b"));
}

}  // namespace
}  // namespace zarvo
