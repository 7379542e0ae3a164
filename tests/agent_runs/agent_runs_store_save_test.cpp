// The store file after agent run changes: the background writer turns into
// text only the runs, events and log lines the changes told of (appended,
// changed in place, erased by the per-run log cap or anywhere else) and
// writes the rest of the three lists from the texts it holds; the file is
// byte for byte what a full save of the same store writes, over random
// sequences of changes saved together or apart, changes that do not tell,
// a store replaced by its file read back, and a record nested too deeply.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>

#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "app_state/store_save.h"
#include "records/record_nesting.h"
#include "agent_runs/agent_runs.h"
#include "support/held_texts_save.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

constexpr int kHeldRuns = 30;

AgentRunStart chat_start(const std::string& session, int turn) {
  AgentRunStart start;
  start.source = "chat";
  start.runtime_mode = "default";
  start.session_id = session;
  start.input_summary = "第 " + std::to_string(turn) + " 轮 \"引号\"\n换行";
  start.metadata =
      Json{{"requestId", "chat:send:" + std::to_string(turn)}, {"nested", Json::array({1, Json{{"a", nullptr}}})}};
  return start;
}

// One chat turn's run: 1 run, 4 events, 3 log lines.
std::string chat_turn(AppStore& s, int turn) {
  AgentRunRecord run = start_agent_run(s, chat_start("session-" + std::to_string(turn % 3), turn));
  record_agent_run_progress(s, run.id, "responding", std::string("agent loop running"), std::nullopt);
  finish_agent_run(s, run.id, "completed", std::string("chat response completed"), std::nullopt);
  return run.id;
}

class AgentRunsStoreSave : public testing::HeldTextsSave {
 protected:
  void SetUp() override {
    HeldTextsSave::SetUp();
    ASSERT_TRUE(edit_store(*state, [](AppStore& s) {
      for (int i = 0; i < kHeldRuns; ++i) chat_turn(s, i);
      return true;
    }));
  }

  size_t run_records() {
    return with_store(*state,
                      [](const AppStore& s) {
                        return store_list<AgentRunRecord>(s).size() + store_list<AgentRunEventRecord>(s).size() +
                               store_list<AgentRunLogRecord>(s).size();
                      })
        .value();
  }
  void change(const std::function<void(AppStore&)>& body) {
    ASSERT_TRUE(change_store(*state, [&](AppStore& s) {
                  body(s);
                  return 0;
                }).ok());
  }
};

TEST_F(AgentRunsStoreSave, AChatTurnTurnsOnlyItsRecordsIntoText) {
  expect_whole_text("held");
  EXPECT_EQ(texts_made(), 8u * kHeldRuns);

  change([](AppStore& s) { chat_turn(s, 100); });
  expect_whole_text("turn");
  EXPECT_EQ(texts_made(), 8u);

  // Two turns before one save, and a change elsewhere in the store.
  change([](AppStore& s) { chat_turn(s, 101); });
  change([](AppStore& s) { chat_turn(s, 102); });
  expect_whole_text("two turns");
  EXPECT_LE(texts_made(), 16u);
  change([](AppStore& s) { store_settings(s)["counter"] = 1; });
  expect_whole_text("settings");
  EXPECT_EQ(texts_made(), 0u);

  // A held run changed in place: it alone.
  change([](AppStore& s) { store_element_to_change<AgentRunRecord>(s, 3).output_summary = "改过的摘要"; });
  expect_whole_text("in place");
  EXPECT_EQ(texts_made(), 1u);
}

TEST_F(AgentRunsStoreSave, TheLogCapErasesOldLinesMidListAndOnlyTheNewOnesAreMadeIntoText) {
  std::string active;
  change([&](AppStore& s) { active = start_agent_run(s, chat_start("capped", 0)).id; });
  expect_whole_text("started");
  (void)texts_made();
  // Each cancel request of a run still cancelling writes one more line.
  change([&](AppStore& s) {
    for (size_t i = 0; i < kAgentRunLogLimit; ++i) request_agent_run_cancel(s, active, "还在取消 " + std::to_string(i));
  });
  expect_whole_text("at the cap");
  EXPECT_EQ(texts_made(), 1u + 2u * kAgentRunLogLimit);
  // Past the cap, the run's oldest line goes from the middle of the list
  // (held runs' lines come before it, a later turn's after it).
  change([&](AppStore& s) { chat_turn(s, 200); });
  change([&](AppStore& s) { request_agent_run_cancel(s, active, "过上限"); });
  expect_whole_text("past the cap");
  EXPECT_EQ(texts_made(), 8u + 3u);
  const size_t lines =
      with_store(*state, [&](const AppStore& s) { return list_agent_run_logs(s, active, 0).size(); }).value();
  EXPECT_EQ(lines, kAgentRunLogLimit);
}

// A random change of the three lists that tells what it did.
void random_told_change(AppStore& s, std::mt19937& random, int& turn) {
  auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
  const auto& runs = store_list<AgentRunRecord>(std::as_const(s));
  const auto& events = store_list<AgentRunEventRecord>(std::as_const(s));
  const auto& logs = store_list<AgentRunLogRecord>(std::as_const(s));
  switch (pick(9)) {
    case 0: chat_turn(s, ++turn); break;
    case 1: start_agent_run(s, chat_start("random", ++turn)); break;
    case 2:
      if (!runs.empty()) request_agent_run_cancel(s, runs[pick(runs.size())].id, "随机取消");
      break;
    case 3:
      if (!runs.empty()) finish_agent_run(s, runs[pick(runs.size())].id, "failed", std::nullopt, "随机失败");
      break;
    case 4:
      if (!events.empty())
        store_element_to_change<AgentRunEventRecord>(s, pick(events.size())).payload = Json{{"changed", ++turn}};
      break;
    case 5:
      if (!logs.empty()) store_element_to_change<AgentRunLogRecord>(s, pick(logs.size())).message = "改 \\ 行";
      break;
    case 6:
      if (!logs.empty()) erase_from_store_list<AgentRunLogRecord>(s, pick(logs.size()));
      break;
    case 7:
      if (!events.empty()) erase_from_store_list<AgentRunEventRecord>(s, pick(events.size()));
      if (!runs.empty()) erase_from_store_list<AgentRunRecord>(s, pick(runs.size()));
      break;
    case 8: {
      // Set, then erase before it, then set again: positions move between.
      if (logs.size() < 3) break;
      size_t at = 1 + pick(logs.size() - 1);
      store_element_to_change<AgentRunLogRecord>(s, at).level = "warn";
      erase_from_store_list<AgentRunLogRecord>(s, pick(at));
      store_element_to_change<AgentRunLogRecord>(s, at - 1).message = "移过一位";
      AgentRunLogRecord line;
      line.id = ++turn;
      line.run_id = "appended";
      line.level = "info";
      line.message = "直接追加";
      append_to_store_list(s, line);
      break;
    }
  }
}

TEST_F(AgentRunsStoreSave, RandomChangesSavedTogetherOrApartGiveTheWholeText) {
  expect_whole_text("held");
  (void)texts_made();
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    std::mt19937 random(seed);
    int turn = 1000 * static_cast<int>(seed);
    for (int round = 0; round < 12; ++round) {
      const int changes = std::uniform_int_distribution<int>(1, 4)(random);
      for (int c = 0; c < changes; ++c) {
        const int steps = std::uniform_int_distribution<int>(1, 6)(random);
        change([&](AppStore& s) {
          for (int i = 0; i < steps; ++i) random_told_change(s, random, turn);
        });
      }
      expect_whole_text("seed " + std::to_string(seed) + " round " + std::to_string(round));
      EXPECT_LT(texts_made(), run_records()) << "seed " << seed << " round " << round;
    }
  }
}

TEST_F(AgentRunsStoreSave, AChangeThatDoesNotTellAndAStoreReadBackAreWrittenWhole) {
  expect_whole_text("held");
  (void)texts_made();
  // A log line removed from the middle through the plain accessor: every
  // position after it moved, and nothing says so.
  change([](AppStore& s) {
    auto& logs = store_list<AgentRunLogRecord>(s);
    logs.erase(logs.begin() + 7);
  });
  expect_whole_text("untold removal");
  EXPECT_EQ(texts_made(), run_records());
  change([](AppStore& s) { chat_turn(s, 300); });
  expect_whole_text("turn after the removal");
  EXPECT_EQ(texts_made(), 8u);

  // A told change right after an untold one still cannot stand for both.
  change([](AppStore& s) {
    store_list<AgentRunRecord>(s)[2].error = "untold";
    chat_turn(s, 301);
  });
  expect_whole_text("told after untold");
  EXPECT_EQ(texts_made(), run_records());

  // The list reached as a member, past the accessors: its length differs
  // from the one the account followed.
  change([](AppStore& s) {
    chat_turn(s, 302);
    s.agent_run_events.pop_back();
  });
  expect_whole_text("member change");
  EXPECT_EQ(texts_made(), run_records());

  // The store replaced by its own file read back.
  auto read_back = read_app_store_json(testing::read_store_text(state->store_path));
  ASSERT_TRUE(read_back.ok()) << read_back.error();
  change([&](AppStore& s) {
    s = std::move(read_back).value();
    chat_turn(s, 303);
  });
  expect_whole_text("reload");
  EXPECT_EQ(texts_made(), run_records());
  change([](AppStore& s) { chat_turn(s, 304); });
  expect_whole_text("turn after the reload");
  EXPECT_EQ(texts_made(), 8u);
}

TEST_F(AgentRunsStoreSave, ARecordTooDeepToReadBackKeepsThePreviousFileUntilItIsFixed) {
  expect_whole_text("held");
  const std::string before = testing::read_store_text(state->store_path);
  Json deep = 1;
  for (size_t i = 0; i < kMaxStoredJsonNesting; ++i) deep = Json::array({deep});
  change([&](AppStore& s) { store_element_to_change<AgentRunEventRecord>(s, 5).payload = deep; });
  auto saved = wait_for_store_saved(*state, std::chrono::seconds(30));
  ASSERT_FALSE(saved.ok());
  EXPECT_NE(saved.error().find("nested beyond what the store reader reads"), std::string::npos) << saved.error();
  EXPECT_EQ(testing::read_store_text(state->store_path), before);

  change([](AppStore& s) { store_element_to_change<AgentRunEventRecord>(s, 5).payload = Json{{"kind", "fixed"}}; });
  expect_whole_text("fixed");
}

}  // namespace
}  // namespace zarvo
