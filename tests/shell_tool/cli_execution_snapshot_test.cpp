// Execution snapshots over a real store and real log files: output tails by
// characters, verifications oldest first, the latest escalation, missing
// and unreadable logs, the state texts, failure texts and waiting for a run.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "app_state/store_access.h"
#include "cli_runtime/cli_execute.h"
#include "cli_runtime/cli_execution_snapshot.h"
#include "cli_runtime/cli_status_values.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

class CliExecutionSnapshots : public ::testing::Test {
 protected:
  void SetUp() override { state = testing::make_test_app_state(env, Json::object()); }

  void add(const std::function<void(AppStore&)>& change) {
    ASSERT_TRUE(edit_store(*state, [&](AppStore& store) {
      change(store);
      return false;
    }));
  }

  testing::TempEnv env;
  std::unique_ptr<AppState> state;
};

TEST_F(CliExecutionSnapshots, LoadsRecordTailsVerificationsAndEscalation) {
  std::string out;
  for (int i = 0; i < 50000; ++i) out.push_back(static_cast<char>('a' + i % 26));
  out += "\xC3\xA9nd";  // the tail ends in a two-byte character
  write_file(env.root() / "logs" / "out.log", out);
  write_file(env.root() / "logs" / "err.log", "short error");

  add([&](AppStore& store) {
    CliExecutionRecord e;
    e.id = "x1";
    e.status = CliExecutionStatus::kCompleted;
    e.stdout_path = (env.root() / "logs" / "out.log").string();
    e.stderr_path = (env.root() / "logs" / "err.log").string();
    store_list<CliExecutionRecord>(store).push_back(e);
    for (auto [id, at] : {std::pair{"late", 30}, std::pair{"early", 10}, std::pair{"mid", 20}}) {
      CliVerificationRecord v;
      v.id = id;
      v.execution_id = "x1";
      v.created_at = at;
      store_list<CliVerificationRecord>(store).push_back(v);
    }
    CliVerificationRecord other;
    other.execution_id = "x2";
    store_list<CliVerificationRecord>(store).push_back(other);
    // The latest escalation by createdAt, whatever its status.
    CliEscalationRequestRecord decided, pending;
    decided.id = "decided-later";
    decided.execution_id = "x1";
    decided.status = CliEscalationStatus::kDenied;
    decided.created_at = 20;
    pending.id = "pending-earlier";
    pending.execution_id = "x1";
    pending.created_at = 10;
    store_list<CliEscalationRequestRecord>(store).push_back(decided);
    store_list<CliEscalationRequestRecord>(store).push_back(pending);
  });

  auto loaded = load_cli_execution_snapshot(*state, "x1", 1000);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  ASSERT_TRUE(loaded->has_value());
  const CliExecutionSnapshot& snap = **loaded;
  EXPECT_EQ(snap.execution.id, "x1");
  EXPECT_EQ(snap.stdout_text, out.substr(out.size() - 1001));  // 998 letters, "é" (2 bytes), "nd"
  EXPECT_EQ(snap.stderr_text, "short error");
  ASSERT_EQ(snap.verifications.size(), 3u);
  EXPECT_EQ(snap.verifications[0].id, "early");
  EXPECT_EQ(snap.verifications[2].id, "late");
  ASSERT_TRUE(snap.escalation);
  EXPECT_EQ(snap.escalation->id, "decided-later");
  Json value = cli_execution_snapshot_to_value(snap);
  EXPECT_EQ(value["escalation"]["id"], "decided-later");
  EXPECT_EQ(value["stderrTail"], "short error");

  add([&](AppStore& store) {
    CliEscalationRequestRecord tie;
    tie.id = "a-tie";
    tie.execution_id = "x1";
    tie.created_at = 20;
    store_list<CliEscalationRequestRecord>(store).push_back(tie);
  });
  EXPECT_EQ(latest_escalation_for_execution(*state, "x1").value()->id, "a-tie");

  auto unknown = load_cli_execution_snapshot(*state, "nope", 1000);
  ASSERT_TRUE(unknown.ok());
  EXPECT_FALSE(unknown->has_value());
}

TEST(CliExecutionFailureText, FirstNonBlankTextThenTheStatus) {
  struct Case {
    CliExecutionStatus status;
    std::optional<int32_t> exit_code;
    CliVerificationStatus verification;
    std::string verification_summary, stderr_text, stdout_text, expected;
  };
  using S = CliExecutionStatus;
  using V = CliVerificationStatus;
  for (const Case& c : std::vector<Case>{
           {S::kAwaitingEscalation,
            {},
            V::kUnknown,
            "",
            "e",
            "o",
            "cli execution requires escalation before it can continue"},
           {S::kFailed, 2, V::kUnknown, "", " message\n\n", "o", "message"},
           {S::kFailed, 2, V::kUnknown, "", "", "", "cli execution failed with exit code 2"},
           {S::kFailed, {}, V::kUnknown, "", "", "", "cli execution failed"},
           {S::kCancelled, {}, V::kUnknown, "", "", "", "cli execution was cancelled"},
           {S::kCompleted, 0, V::kFailed, " rule failed ", "e", "", "rule failed"},
           {S::kCompleted, 0, V::kFailed, "", "", "", "cli execution did not complete successfully: Completed"},
       }) {
    CliExecutionSnapshot snapshot;
    snapshot.execution.status = c.status;
    snapshot.execution.exit_code = c.exit_code;
    snapshot.execution.verification_status = c.verification;
    CliVerificationRecord failed;
    failed.status = V::kFailed;
    failed.summary = c.verification_summary;
    snapshot.verifications = {failed};
    snapshot.stderr_text = c.stderr_text;
    snapshot.stdout_text = c.stdout_text;
    EXPECT_EQ(cli_execution_failure_text(snapshot), c.expected);
  }
}

TEST(CliExecuteAndWait, EndsWhenTheStoredRecordHasFinished) {
  testing::TempEnv env;
  testing::ScopedVariables variables;
  variables.set("SHELL", "/bin/sh");
  auto state = testing::make_test_app_state(env, Json::object());
  CliExecuteRequest request;
  request.argv = {"sh", "-c", "echo out; sleep 0.3; echo done"};
  request.use_pty = true;  // a background run, which the watcher may complete first
  auto waited = cli_execute_and_wait(*state, request, 1000);
  ASSERT_TRUE(waited.ok()) << waited.error();
  EXPECT_EQ(waited->execution.status, CliExecutionStatus::kCompleted);
  EXPECT_EQ(waited->stdout_text, "out\ndone\n");
  request.argv = {"sh", "-c", "echo broke >&2; exit 2"};
  EXPECT_EQ(cli_execute_and_wait(*state, request, 1000).error(), "broke");
  request.use_pty = false;
  request.argv = {"curl", "https://example.test"};
  EXPECT_EQ(cli_execute_and_wait(*state, request, 1000).error(),
            "cli execution requires escalation before it can continue");
  for (int i = 0; i < 500 && list_active_cli_executions().value() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

TEST_F(CliExecutionSnapshots, MissingLogsAreEmptyAndUnreadableOnesFail) {
  fs::create_directories(env.root() / "a-folder");
  add([&](AppStore& store) {
    CliExecutionRecord none, missing, folder;
    none.id = "none";
    missing.id = "missing";
    missing.stdout_path = (env.root() / "gone.log").string();
    folder.id = "folder";
    folder.stderr_path = (env.root() / "a-folder").string();
    store_list<CliExecutionRecord>(store).push_back(none);
    store_list<CliExecutionRecord>(store).push_back(missing);
    store_list<CliExecutionRecord>(store).push_back(folder);
  });
  for (const char* id : {"none", "missing"}) {
    auto loaded = load_cli_execution_snapshot(*state, id, 200);
    ASSERT_TRUE(loaded.ok()) << id << ": " << loaded.error();
    EXPECT_EQ((*loaded)->stdout_text, "");
    EXPECT_EQ((*loaded)->stderr_text, "");
  }
  auto folder = load_cli_execution_snapshot(*state, "folder", 200);
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error(), "Is a directory");
}

TEST(CliLogTail, CutsByCharactersFromTheEnd) {
  testing::TempEnv env;
  const fs::path log = env.root() / "mixed.log";
  write_file(log,
             "ab\xE2\x9C\x93\xFF"
             "cd");
  EXPECT_EQ(*read_log_tail(log.string(), 3),
            "\xEF\xBF\xBD"
            "cd");  // an invalid byte is one character
  EXPECT_EQ(*read_log_tail(log.string(), 4),
            "\xE2\x9C\x93\xEF\xBF\xBD"
            "cd");
  EXPECT_EQ(*read_log_tail(log.string(), 100),
            "ab\xE2\x9C\x93\xEF\xBF\xBD"
            "cd");
  EXPECT_EQ(*read_log_tail(std::nullopt, 100), "");
}

TEST(CliRuntimeValues, StateTextsAndTheExecuteAnswer) {
  const std::pair<CliExecutionStatus, const char*> executions[] = {
      {CliExecutionStatus::kPending, "pending"}, {CliExecutionStatus::kAwaitingEscalation, "awaiting_escalation"},
      {CliExecutionStatus::kRunning, "running"}, {CliExecutionStatus::kCompleted, "completed"},
      {CliExecutionStatus::kFailed, "failed"},   {CliExecutionStatus::kCancelled, "cancelled"},
  };
  for (auto [status, text] : executions) EXPECT_EQ(cli_execution_status_to_value(status), text);
  const std::pair<CliVerificationStatus, const char*> verifications[] = {
      {CliVerificationStatus::kUnknown, "unknown"}, {CliVerificationStatus::kPending, "pending"},
      {CliVerificationStatus::kPassed, "passed"},   {CliVerificationStatus::kFailed, "failed"},
      {CliVerificationStatus::kSkipped, "skipped"},
  };
  for (auto [status, text] : verifications) EXPECT_EQ(cli_verification_status_to_value(status), text);

  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  CliExecuteRequest request;
  auto empty = cli_execute(*state, request);
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error(), "cli execute requires at least one argv token");
  request.argv = {"true"};
  auto ran = cli_execute(*state, request);
  ASSERT_TRUE(ran.ok()) << ran.error();
  EXPECT_EQ(ran->status, CliExecutionStatus::kCompleted);
}

}  // namespace
}  // namespace zarvo
