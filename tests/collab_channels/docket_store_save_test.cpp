// The store file after review docket decisions over a long team session: the
// background writer is told which tasks, dockets and decisions changed, so a
// decision, a skip or a new docket compares none of the long lists and turns
// only its own records into text; a change through the plain accessor is
// compared instead; the file (read as a start reads it, journal and all) is
// byte for byte what a full save of the same store writes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "app_state/app_state.h"
#include "app_state/store_access.h"
#include "app_state/store_list_texts.h"
#include "app_state/store_lists.h"
#include "app_state/store_save.h"
#include "commands/dispatch.h"
#include "records/collab_records.h"
#include "support/held_texts_save.h"

namespace zarvo {
namespace {

constexpr int kTasks = 200;
const std::string kSession = "collab-session-long";

std::string task_id(int i) { return "collab-task-" + std::to_string(i); }
std::string docket_id(int i) { return "review-docket-" + std::to_string(i); }

class DocketStoreSave : public testing::HeldTextsSave {
 protected:
  // One session of kTasks tasks, each waiting for the review of its
  // pending docket, and a decision already taken on an older docket.
  void SetUp() override {
    HeldTextsSave::SetUp();
    ASSERT_TRUE(edit_store(*state, [](AppStore& s) {
      store_list<CollabSessionRecord>(s).push_back(
          CollabSessionRecord{.id = kSession, .title = "团队", .status = "active"});
      auto& tasks = store_list<CollabTaskRecord>(s);
      auto& dockets = store_list<ReviewDocketRecord>(s);
      for (int i = 0; i < kTasks; ++i) {
        tasks.push_back(CollabTaskRecord{.id = task_id(i),
                                         .session_id = kSession,
                                         .title = "任务 " + std::to_string(i),
                                         .status = "waiting_for_review",
                                         .created_at = i});
        ReviewDocketRecord docket;
        docket.id = docket_id(i);
        docket.source_kind = "team";
        docket.session_id = kSession;
        docket.task_id = task_id(i);
        docket.title = docket.summary = "请审批第 " + std::to_string(i) + " 步";
        docket.decision_type = "approve";
        docket.priority = "normal";
        docket.status = "pending";
        docket.risk_level = "medium";
        docket.created_at = docket.updated_at = 1'700'000'000'000 + i;
        dockets.push_back(std::move(docket));
      }
      store_list<ReviewDecisionRecord>(s).push_back(
          ReviewDecisionRecord{.id = "review-decision-0", .docket_id = "review-docket-old", .decision = "approved"});
      return true;
    }));
    expect_whole_text("planted");
    (void)member_texts_made();
    (void)records_compared();
    // What every save compares whatever changed: the short lists (the
    // session and what the test home holds).
    change([](AppStore& s) { store_settings(s)["benchCounter"] = 0; });
    expect_whole_text("a setting");
    EXPECT_EQ(member_texts_made(), 0u);
    short_lists = records_compared();
    EXPECT_LT(short_lists, 10u);
  }

  Json ok(std::string_view channel, Json payload) {
    Result<Json> answer = dispatch_ipc_channel(*state, channel, std::move(payload), ChannelCaller::Window);
    EXPECT_TRUE(answer.ok()) << channel << ": " << (answer.ok() ? "" : answer.error());
    return answer.ok() ? *answer : Json();
  }
  void change(const std::function<void(AppStore&)>& body) {
    ASSERT_TRUE(change_store(*state, [&](AppStore& s) {
                  body(s);
                  return 0;
                }).ok());
  }
  // The kept lists' records the writer turned into text, and those it
  // compared with its copies, since the last call.
  uint64_t member_texts_made() { return since(made_before_, &StoreListTexts::member_texts_made); }
  uint64_t records_compared() { return since(compared_before_, &StoreListTexts::member_records_compared); }
  uint64_t short_lists = 0;

 private:
  template <class Counter>
  uint64_t since(uint64_t& before, Counter counter) {
    const auto& texts = state->store_writer->list_texts;
    const uint64_t now = texts ? ((*texts).*counter).load() : 0;
    const uint64_t out = now - before;
    before = now;
    return out;
  }
  uint64_t made_before_ = 0;
  uint64_t compared_before_ = 0;
};

TEST_F(DocketStoreSave, DecisionsSkipsAndNewDocketsTurnOnlyTheirRecordsIntoText) {
  // Each channel changes its task, its docket, its decision and the
  // session's stamp, and compares only the short lists every save compares.
  struct Step {
    const char* step;
    const char* channel;
    Json payload;
    uint64_t most_texts;
  };
  const Step steps[] = {
      {"a decision in the middle", "team-runtime:decide-review-docket",
       Json{{"docketId", docket_id(100)}, {"decision", "approve"}}, 4},
      {"a rejection near the front", "review:dockets:decide", Json{{"docketId", docket_id(3)}, {"decision", "reject"}},
       4},
      {"a docket skipped", "team-runtime:skip-review-docket", Json{{"docketId", docket_id(150)}}, 1},
      {"a docket archived", "review:dockets:archive", Json{{"docketId", docket_id(7)}}, 1},
      {"a new docket for a waiting task", "review:dockets:create",
       Json{{"taskId", task_id(199)}, {"summary", "再审一次"}}, 3},
      {"a decision at the end", "review:dockets:decide", Json{{"docketId", docket_id(199)}, {"decision", "approve"}},
       4},
  };
  for (const Step& step : steps) {
    ok(step.channel, step.payload);
    expect_whole_text(step.step);
    EXPECT_LE(member_texts_made(), step.most_texts) << step.step;
    EXPECT_EQ(records_compared(), short_lists) << step.step;
  }
  const auto decisions =
      with_store(*state, [](const AppStore& s) { return store_list<ReviewDecisionRecord>(s).size(); }).value();
  EXPECT_EQ(decisions, 4u);
}

TEST_F(DocketStoreSave, ToldChangesFarApartAreTheirOwnAndUntoldOnesAreCompared) {
  // Two tasks far apart changed, a decision appended and a docket erased
  // from the middle, saved together: the three records alone.
  change([](AppStore& s) {
    store_element_to_change<CollabTaskRecord>(s, 5).title = "改过的任务";
    store_element_to_change<CollabTaskRecord>(s, 190).status = "running";
    append_to_store_list(s, ReviewDecisionRecord{.id = "review-decision-1",
                                                 .docket_id = docket_id(5),
                                                 .decision = "approved"});
    erase_from_store_list<ReviewDocketRecord>(s, 120);
  });
  expect_whole_text("told changes far apart");
  EXPECT_EQ(member_texts_made(), 3u);
  EXPECT_EQ(records_compared(), short_lists);

  // A docket changed in place through the plain accessor: compared, and
  // still on the disk; the next told change is told again.
  change([](AppStore& s) { store_list<ReviewDocketRecord>(s)[60].summary = "不经告知的改动"; });
  expect_whole_text("an untold change");
  EXPECT_EQ(member_texts_made(), 1u);
  EXPECT_GE(records_compared(), short_lists + kTasks - 1);
  change([](AppStore& s) { store_element_to_change<ReviewDocketRecord>(s, 61).summary = "告知的改动"; });
  expect_whole_text("told after untold");
  EXPECT_EQ(member_texts_made(), 1u);
  EXPECT_EQ(records_compared(), short_lists);
}

}  // namespace
}  // namespace zarvo
