// The transition table of media jobs on a real SQLite file: every move the
// table allows is made by its function and lands in job and attempt, and a
// move it does not allow is refused with an error and leaves the rows,
// events and artifacts as they were.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "helpers/sqlite_connection.h"
#include "helpers/sqlite_statement.h"
#include "helpers/time_ids.h"
#include "media_runtime/media_job_control.h"
#include "media_runtime/media_job_db.h"
#include "media_runtime/media_job_states.h"
#include "media_runtime/media_job_transitions.h"
#include "media_runtime/media_job_writes.h"
#include "media_runtime/media_runtime_loop.h"
#include "media_runtime/video_job_marks.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

using testing::TempEnv;

void exec(SqliteConnection& db, const std::string& sql) { ASSERT_TRUE(sqlite_exec(db, sql).ok()) << sql; }

// Every column of the rows a move may touch, as text, and the counts of the
// rows it may add.
std::vector<std::string> snapshot(SqliteConnection& db, const std::string& id) {
  std::vector<std::string> out;
  for (const char* sql : {"SELECT * FROM media_jobs WHERE job_id = ?1",
                          "SELECT * FROM media_job_attempts WHERE job_id = ?1 ORDER BY attempt_no",
                          "SELECT COUNT(*) FROM media_job_events WHERE job_id = ?1",
                          "SELECT COUNT(*) FROM media_job_artifacts WHERE job_id = ?1"}) {
    SqliteStatement query(db, sql);
    query.bind(1, id);
    while (true) {
      auto row = query.step();
      EXPECT_TRUE(row.ok());
      if (!row.ok() || !*row) break;
      for (int c = 0; c < query.column_count(); ++c) out.push_back(query.lenient_optional_text(c).value_or("<null>"));
    }
  }
  return out;
}

class MediaJobTransitions : public ::testing::Test {
 protected:
  void SetUp() override { state = testing::make_test_app_state(env, Json{{"image_model", "gpt-image-1"}}); }
  void TearDown() override {
    if (state) stop_media_runtime(*state);
  }
  std::shared_ptr<SqliteConnection> db() { return open_media_jobs_db(*state).value(); }
  MediaJobRecord record(const std::string& id) { return *load_media_job_row(*db(), id).value(); }
  // A video job in `status`, its attempt leased and with a provider task,
  // as a running task holds it.
  std::string plant(std::string_view status) {
    std::string id = timestamped_id("media-job");
    std::string at = now_millis_text();
    std::string text(status);
    auto handle = db();
    exec(*handle, "INSERT INTO media_jobs (job_id, kind, source, queue_mode, priority, status, provider_key, "
                  "request_json, current_attempt_no, created_at, updated_at) VALUES ('" +
                      id + "', 'video', 'tool', 'ai_generation', 'interactive', '" + text + "', 'p', '{}', 1, '" + at +
                      "', '" + at + "')");
    exec(*handle, "INSERT INTO media_job_attempts (attempt_id, job_id, attempt_no, status, idempotency_key, "
                  "provider_task_id, lease_owner, lease_expires_at, created_at, updated_at) VALUES ('" +
                      id + "-a1', '" + id + "', 1, '" + text + "', 'k', 'task-1', 'owner', 1, '" + at + "', '" + at +
                      "')");
    return id;
  }

  // The function that makes the move into `to` from `from`.
  Status move(const MediaJobRecord& job, std::string_view to) {
    auto handle = db();
    std::string_view from = job.job.status;
    std::string now = now_millis_text();
    MediaJobStatusChange change{.status = std::string(to), .release_lease = true};
    if (to == kMediaJobSubmitting) {
      auto claimed = claim_media_job(*handle, job, to, "media-runtime:test", now_millis() + 1000);
      if (!claimed.ok()) return std::move(claimed).take_error();
      return *claimed ? Status{} : Status{Error{"not claimed"}};
    }
    if (to == kMediaJobPersisting || to == kMediaJobPolling || to == kMediaJobDownloading)
      return step_media_job(*handle, job, change);
    if (to == kMediaJobCompleted)
      return complete_media_job(*handle, job, Json{{"done", true}}, "done", Json::object(),
                                {MediaJobArtifactInput{.kind = "media", .relative_path = std::string("a.png")}});
    if (to == kMediaJobQueued && is_worked_on_media_job_status(from))
      return wait_media_job_retry(*handle, job, to, now_millis() + 1000, "try again", std::nullopt);
    if (to == kMediaJobQueued)
      return requeue_media_job(*handle, job, job.job.current_attempt_no + 1, job.job.job_id + "-a2", "k2", now);
    if (to == kMediaJobFailed) return fail_media_job(*handle, job, "boom", std::nullopt);
    if (to == kMediaJobDeadLettered) return dead_letter_media_job(*handle, job, "boom", std::nullopt);
    if (to == kMediaJobCancelled && from == kMediaJobCancelRequested)
      return end_cancelled_media_job(*handle, job, "stop");
    if (to == kMediaJobCancelled || to == kMediaJobCancelRequested)
      return request_media_job_cancel(*handle, job, to, "stop", now);
    return Error{"no move into " + std::string(to)};
  }

  TempEnv env;
  std::unique_ptr<AppState> state;
};

TEST_F(MediaJobTransitions, EveryAllowedMoveLandsInTheJobAndItsAttempt) {
  for (const MediaJobTransition& row : kMediaJobTransitions) {
    std::string from = row.from == kMediaJobAnyOtherState ? "left_by_an_older_build" : std::string(row.from);
    SCOPED_TRACE(from + " -> " + std::string(row.to));
    EXPECT_TRUE(media_job_transition_allowed(from, row.to));
    std::string id = plant(from);
    Status moved = move(record(id), row.to);
    ASSERT_TRUE(moved.ok()) << moved.error();
    MediaJobRecord after = record(id);
    EXPECT_EQ(after.job.status, row.to);
    EXPECT_EQ(after.attempt.status, row.to);
  }
  // Staying in a state is always allowed, also for a state no row names.
  for (const MediaJobState& named : kMediaJobStates) EXPECT_TRUE(media_job_transition_allowed(named.name, named.name));
  EXPECT_TRUE(media_job_transition_allowed("left_by_an_older_build", "left_by_an_older_build"));
}

TEST_F(MediaJobTransitions, AMoveTheTableRefusesWritesNothing) {
  struct Case {
    std::string_view from;
    std::string_view to;
  };
  const Case cases[] = {
      // A finished job moves only back to "queued".
      {kMediaJobCompleted, kMediaJobFailed},
      {kMediaJobCancelled, kMediaJobCompleted},
      {kMediaJobFailed, kMediaJobSubmitting},
      {kMediaJobDeadLettered, kMediaJobPolling},
      {kMediaJobCompleted, kMediaJobCancelRequested},
      {kMediaJobCancelled, kMediaJobDeadLettered},
      // A cancel asked for is not lost to a task's next step.
      {kMediaJobCancelRequested, kMediaJobPolling},
      {kMediaJobCancelRequested, kMediaJobDownloading},
      // Nothing completes a job no task worked on, nor claims a running one.
      {kMediaJobQueued, kMediaJobCompleted},
      {kMediaJobPolling, kMediaJobSubmitting},
      {"left_by_an_older_build", kMediaJobCompleted},
  };
  for (const Case& c : cases) {
    std::string from(c.from);
    SCOPED_TRACE(from + " -> " + std::string(c.to));
    EXPECT_FALSE(media_job_transition_allowed(c.from, c.to));
    std::string id = plant(c.from);
    std::vector<std::string> before = snapshot(*db(), id);
    Status moved = move(record(id), c.to);
    ASSERT_FALSE(moved.ok());
    EXPECT_EQ(moved.error(), "invalid media job transition: " + from + " -> " + std::string(c.to));
    EXPECT_EQ(snapshot(*db(), id), before);
  }
}

TEST_F(MediaJobTransitions, AVideoSubmittedAfterACancelWasAskedForKeepsTheCancel) {
  std::string id = plant(kMediaJobCancelRequested);
  std::vector<std::string> before = snapshot(*db(), id);
  Status marked = mark_video_submitted(*state, id, "task-2", std::nullopt, Json::object());
  ASSERT_FALSE(marked.ok());
  EXPECT_EQ(marked.error(), "invalid media job transition: cancel_requested -> polling");
  EXPECT_EQ(snapshot(*db(), id), before);
}

// A polling job is cancelled at once, also while a poll of it is under way;
// what that poll then hears does not bring the job back.
TEST_F(MediaJobTransitions, APollAnsweredAfterTheCancelLeavesTheJobCancelled) {
  std::string id = plant(kMediaJobPolling);
  auto cancelled = cancel_media_job(*state, id);
  ASSERT_TRUE(cancelled.ok()) << cancelled.error();
  EXPECT_EQ((*cancelled)["status"], "cancelled");
  std::vector<std::string> before = snapshot(*db(), id);
  Status ready = mark_video_ready_for_download(*state, id, Json::object(), std::nullopt, std::string("https://x/v.mp4"));
  ASSERT_FALSE(ready.ok());
  EXPECT_EQ(ready.error(), "invalid media job transition: cancelled -> downloading");
  Status submitted = mark_video_submitted(*state, id, "task-2", std::nullopt, Json::object());
  ASSERT_FALSE(submitted.ok());
  EXPECT_EQ(snapshot(*db(), id), before);
  EXPECT_EQ(record(id).job.status, "cancelled");
}

TEST_F(MediaJobTransitions, AMoveMadeFromARecordReadBeforeACancelKeepsTheCancel) {
  std::string id = plant(kMediaJobPolling);
  MediaJobRecord read_before = record(id);
  auto cancelled = cancel_media_job(*state, id);
  ASSERT_TRUE(cancelled.ok()) << cancelled.error();
  std::vector<std::string> before = snapshot(*db(), id);
  for (std::string_view to : {kMediaJobDownloading, kMediaJobCompleted, kMediaJobFailed}) {
    Status moved = move(read_before, to);
    ASSERT_FALSE(moved.ok()) << to;
    EXPECT_EQ(moved.error(), "invalid media job transition: cancelled -> " + std::string(to));
  }
  EXPECT_EQ(snapshot(*db(), id), before);
  EXPECT_EQ(record(id).job.status, "cancelled");
}

// A cancel that comes as the job's task completes it. The completion holds
// the file's write turn while the cancel looks at the job, and lands once
// the cancel waits in line for the turn to move it: between the cancel's
// look and its move. The cancel answers that the job completed, and the job
// stays completed.
TEST_F(MediaJobTransitions, ACancelThatMeetsTheJobsCompletionAnswersThatItCompleted) {
  std::string id = plant(kMediaJobDownloading);
  const MediaJobRecord downloading = record(id);
  const auto file = media_runtime_dir(*state).value() / "media_jobs.sqlite";
  {
    // Two idle connections: the cancel opens none of its own while the
    // completion holds the other.
    auto one = db();
    auto two = db();
  }
  auto completion = db();
  auto held = SqliteTransaction::begin(completion->db);
  ASSERT_TRUE(held.ok()) << held.error();

  Result<Json> cancelled = Error{"no answer"};
  std::thread cancel([&] { cancelled = cancel_media_job(*state, id); });
  const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);  // a hang guard
  while (database_file_writers_waiting(file) == 0 && std::chrono::steady_clock::now() < guard)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(database_file_writers_waiting(file), 1);
  // The completion's own writes, as its task makes them.
  const Json result{{"done", true}};
  EXPECT_TRUE(set_media_job_result(*completion, id, result, true).ok());
  EXPECT_TRUE(set_media_job_status(*completion, downloading,
                                   {.status = std::string(kMediaJobCompleted), .response = result,
                                    .release_lease = true})
                  .ok());
  EXPECT_TRUE(
      insert_media_job_event(*completion, id, downloading.attempt.attempt_id, kMediaJobCompleted, "done", result).ok());
  EXPECT_TRUE(held->commit().ok());
  completion.reset();
  cancel.join();

  ASSERT_TRUE(cancelled.ok()) << cancelled.error();
  EXPECT_EQ((*cancelled)["status"], "completed");
  MediaJobRecord after = record(id);
  EXPECT_EQ(after.job.status, "completed");
  EXPECT_EQ(after.attempt.status, "completed");
  EXPECT_FALSE(after.job.cancel_reason.has_value());
}

}  // namespace
}  // namespace zarvo
