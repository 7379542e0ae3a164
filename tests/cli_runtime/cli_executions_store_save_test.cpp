// The store file after changes of the kept CLI executions: the background
// writer turns into text only the executions a put told of (a new id in the
// middle or at the end, a record put again), compares the list with what it
// last wrote when a change did not tell (a list left out of id order is
// sorted so), and a real run over many kept executions turns only its own
// record into text; the file (read as a start reads it, journal and all) is
// byte for byte what a full save of the same store writes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>

#include "app_state/app_state.h"
#include "app_state/store_access.h"
#include "app_state/store_list_texts.h"
#include "app_state/store_lists.h"
#include "app_state/store_save.h"
#include "cli_runtime/cli_execute.h"
#include "cli_runtime/cli_store.h"
#include "support/held_texts_save.h"

namespace zarvo {
namespace {

constexpr int kKept = 300;

// "cli-exec-100000" … in id order, every other number left free.
std::string kept_id(int i) {
  char id[32];
  std::snprintf(id, sizeof id, "cli-exec-1%05d", 2 * i);
  return id;
}

CliExecutionRecord finished(std::string id) {
  CliExecutionRecord r;
  r.id = std::move(id);
  r.status = CliExecutionStatus::kCompleted;
  r.session_id = "session-\"保存\"";
  r.command = {"printf", "你好\n"};
  r.cwd = "/tmp";
  r.exit_code = 0;
  r.started_at = r.finished_at = 1'700'000'000'000;
  r.metadata = Json{{"sandbox", {{"backend", "bwrap"}}}};
  return r;
}

class CliExecutionsStoreSave : public testing::HeldTextsSave {
 protected:
  void SetUp() override {
    HeldTextsSave::SetUp();
    ASSERT_TRUE(edit_store(*state, [](AppStore& s) {
      auto& list = store_list<CliExecutionRecord>(s);
      for (int i = 0; i < kKept; ++i) list.push_back(finished(kept_id(i)));
      return true;
    }));
    expect_whole_text("planted");
    (void)member_texts_made();
  }

  void change(const std::function<void(AppStore&)>& body) {
    ASSERT_TRUE(change_store(*state, [&](AppStore& s) {
                  body(s);
                  return 0;
                }).ok());
  }
  // The kept lists' records the writer turned into text since the last call.
  uint64_t member_texts_made() {
    const auto& texts = state->store_writer->list_texts;
    const uint64_t now = texts ? texts->member_texts_made.load() : 0;
    const uint64_t made = now - before_;
    before_ = now;
    return made;
  }
  std::vector<std::string> ids() {
    return with_store(*state,
                      [](const AppStore& s) {
                        std::vector<std::string> out;
                        for (const auto& r : store_list<CliExecutionRecord>(s)) out.push_back(r.id);
                        return out;
                      })
        .value();
  }

 private:
  uint64_t before_ = 0;
};

TEST_F(CliExecutionsStoreSave, PutsTurnOnlyTheirRecordIntoTextAndUntoldChangesAreCompared) {
  struct Put {
    const char* step;
    std::string id;
    CliExecutionStatus status;
  };
  const Put puts[] = {
      {"new id in the middle", "cli-exec-100101", CliExecutionStatus::kRunning},
      {"the same id put again", "cli-exec-100101", CliExecutionStatus::kFailed},
      {"a kept one put again", kept_id(7), CliExecutionStatus::kCancelled},
      {"new id at the end", "cli-exec-2", CliExecutionStatus::kRunning},
      {"new id at the front", "cli-exec-0", CliExecutionStatus::kPending},
  };
  for (const Put& put : puts) {
    CliExecutionRecord r = finished(put.id);
    r.status = put.status;
    ASSERT_TRUE(store_cli_execution(*state, r).ok()) << put.step;
    expect_whole_text(put.step);
    EXPECT_EQ(member_texts_made(), 1u) << put.step;
  }
  EXPECT_EQ(ids().size(), static_cast<size_t>(kKept + 3));

  // Two puts saved together: those two.
  change([](AppStore& s) {
    put_cli_execution(s, finished("cli-exec-100003"));
    put_cli_execution(s, finished("cli-exec-100501"));
  });
  expect_whole_text("two puts together");
  EXPECT_EQ(member_texts_made(), 2u);

  // Through the plain accessor, far apart: compared, from the first change
  // to the last; the next put is told again.
  change([](AppStore& s) {
    store_list<CliExecutionRecord>(s)[10].exit_code = 9;
    store_list<CliExecutionRecord>(s)[250].exit_code = 8;
  });
  expect_whole_text("two untold changes");
  EXPECT_EQ(member_texts_made(), 241u);
  ASSERT_TRUE(store_cli_execution(*state, finished("cli-exec-100201")).ok());
  expect_whole_text("told after untold");
  EXPECT_EQ(member_texts_made(), 1u);

  // A list left out of id order is sorted before the put finds its place.
  change([](AppStore& s) {
    auto& list = store_list<CliExecutionRecord>(s);
    std::swap(list[1], list[2]);
  });
  expect_whole_text("out of order");
  ASSERT_TRUE(store_cli_execution(*state, finished("cli-exec-100011")).ok());
  expect_whole_text("sorted and put");
  const std::vector<std::string> now = ids();
  EXPECT_TRUE(std::is_sorted(now.begin(), now.end()));
  EXPECT_EQ(std::count(now.begin(), now.end(), "cli-exec-100011"), 1);
}

TEST_F(CliExecutionsStoreSave, ARunOverManyKeptTurnsOnlyItsOwnRecordIntoText) {
  CliExecuteRequest request;
  request.argv = {"/bin/true"};
  request.cwd = env.root().string();
  request.execution_mode = CliExecutionMode::kUnrestricted;
  // The first run makes the environment record; the second changes its
  // stamp and puts its execution twice (running, then finished).
  ASSERT_TRUE(cli_execute(*state, request).ok());
  expect_whole_text("first run");
  (void)member_texts_made();
  auto run = cli_execute(*state, request);
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->status, CliExecutionStatus::kCompleted);
  expect_whole_text("second run");
  // Its execution (once or twice, as the saves fell) and the environment.
  EXPECT_LE(member_texts_made(), 3u);
  EXPECT_EQ(ids().size(), static_cast<size_t>(kKept + 2));
}

}  // namespace
}  // namespace zarvo
