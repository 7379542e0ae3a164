// The transition table of media jobs on a real SQLite file: every move the
// table allows is made by its function and lands in job and attempt, and a
// move it does not allow is refused with an error and leaves the rows,
// events and artifacts as they were.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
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
    exec(*handle,
         "INSERT INTO media_jobs (job_id, kind, source, queue_mode, priority, status, provider_key, "
         "request_json, current_attempt_no, created_at, updated_at) VALUES ('" +
             id + "', 'video', 'tool', 'ai_generation', 'interactive', '" + text + "', 'p', '{}', 1, '" + at + "', '" +
             at + "')");
    exec(*handle,
         "INSERT INTO media_job_attempts (attempt_id, job_id, attempt_no, status, idempotency_key, "
         "provider_task_id, lease_owner, lease_expires_at, created_at, updated_at) VALUES ('" +
             id + "-a1', '" + id + "', 1, '" + text + "', 'k', 'task-1', 'owner', 1, '" + at + "', '" + at + "')");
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
  Status ready =
      mark_video_ready_for_download(*state, id, Json::object(), std::nullopt, std::string("https://x/v.mp4"));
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

// The writes of a job's completion as its task makes them, on a connection
// already inside a transaction.
void complete_as_its_task_does(SqliteConnection& db, const MediaJobRecord& job) {
  const Json result{{"done", true}};
  EXPECT_TRUE(set_media_job_result(db, job.job.job_id, result, true).ok());
  EXPECT_TRUE(
      set_media_job_status(db, job,
                           {.status = std::string(kMediaJobCompleted), .response = result, .release_lease = true})
          .ok());
  EXPECT_TRUE(
      insert_media_job_event(db, job.job.job_id, job.attempt.attempt_id, kMediaJobCompleted, "done", result).ok());
}

// Another writer's move of the job, made while an operation on it is under
// way.
using MoveMeanwhile = std::function<void(SqliteConnection&, const MediaJobRecord&)>;
using JobOperation = std::function<Result<Json>(AppState&, const std::string&)>;

// Runs `operation` on job `id` while the test holds the file's write turn:
// the operation looks at the job, `meanwhile` is written (inside the held
// transaction, from the job as it was) once the operation waits in line for
// the turn, and lands when the test commits: between the operation's look
// and its move, unless both are one transaction.
Result<Json> operate_while_the_job_moves(AppState& state, const std::string& id, const JobOperation& operation,
                                         const MoveMeanwhile& meanwhile) {
  const MediaJobRecord before = *load_media_job_row(*open_media_jobs_db(state).value(), id).value();
  const auto file = media_runtime_dir(state).value() / "media_jobs.sqlite";
  {
    // Two idle connections: the operation opens none of its own while the
    // other writer holds one.
    auto one = open_media_jobs_db(state).value();
    auto two = open_media_jobs_db(state).value();
  }
  auto other = open_media_jobs_db(state).value();
  auto held = SqliteTransaction::begin(*other);
  EXPECT_TRUE(held.ok()) << held.error();
  if (!held.ok()) return Error{"no write turn"};
  Result<Json> answer = Error{"no answer"};
  std::thread running([&] { answer = operation(state, id); });
  const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);  // a hang guard
  while (database_file_writers_waiting(file) == 0 && std::chrono::steady_clock::now() < guard)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(database_file_writers_waiting(file), 1);
  meanwhile(*other, before);
  EXPECT_TRUE(held->commit().ok());
  other.reset();
  running.join();
  return answer;
}

// A cancel that comes as the job's task completes it: the cancel answers
// that the job completed, and the job stays completed.
TEST_F(MediaJobTransitions, ACancelThatMeetsTheJobsCompletionAnswersThatItCompleted) {
  std::string id = plant(kMediaJobDownloading);
  Result<Json> cancelled = operate_while_the_job_moves(*state, id, cancel_media_job, complete_as_its_task_does);
  ASSERT_TRUE(cancelled.ok()) << cancelled.error();
  EXPECT_EQ((*cancelled)["status"], "completed");
  MediaJobRecord after = record(id);
  EXPECT_EQ(after.job.status, "completed");
  EXPECT_EQ(after.attempt.status, "completed");
  EXPECT_FALSE(after.job.cancel_reason.has_value());
}

Result<Json> answered(Status status) {
  if (!status.ok()) return std::move(status).take_error();
  return Json::object();
}

// The archive, the tasks' final marks and the retry, each meeting another
// writer's move of the job between its look and its own move: each answers
// from the job as it is by then and moves it only as the job's state allows.
TEST_F(MediaJobTransitions, AnOperationThatMeetsAnotherMoveOfTheJobAnswersWhatHappened) {
  const JobOperation fail = [](AppState& app, const std::string& id) {
    return answered(mark_media_job_failed(app, id, "provider said no", std::nullopt));
  };
  const JobOperation end_cancelled = [](AppState& app, const std::string& id) {
    return answered(mark_media_job_cancelled(app, id, "User requested cancellation"));
  };
  const MoveMeanwhile claim = [](SqliteConnection& other, const MediaJobRecord& job) {
    EXPECT_TRUE(set_media_job_status(other, job, {.status = std::string(kMediaJobSubmitting)}).ok());
  };
  const MoveMeanwhile users_cancel = [](SqliteConnection& other, const MediaJobRecord& job) {
    EXPECT_TRUE(
        request_media_job_cancel(other, job, kMediaJobCancelled, "User requested cancellation", now_millis_text()).ok());
  };
  const MoveMeanwhile users_retry = [](SqliteConnection& other, const MediaJobRecord& job) {
    EXPECT_TRUE(requeue_media_job(other, job, 2, job.job.job_id + "-a2", "k2", now_millis_text()).ok());
  };
  struct Case {
    const char* name;
    std::string_view planted;
    MoveMeanwhile meanwhile;
    JobOperation operation;
    // The answer: its "status" (none for the marks), or its error.
    std::optional<std::string> status;
    std::optional<std::string> error;
    // The job's state after both, and the events of the operation's kind.
    std::string_view stays;
    std::string_view event;
    int events = 0;
  };
  const Case cases[] = {
      {"an archive meets the job's completion", kMediaJobDownloading, complete_as_its_task_does, archive_media_job,
       "completed", std::nullopt, kMediaJobCompleted, "archived", 1},
      {"an archive meets a task's claim", kMediaJobQueued, claim, archive_media_job, "cancel_requested", std::nullopt,
       kMediaJobCancelRequested, "archived", 1},
      {"a failure mark meets the job's completion", kMediaJobDownloading, complete_as_its_task_does, fail, std::nullopt,
       std::nullopt, kMediaJobCompleted, "failed", 0},
      {"a failure mark meets a user's cancel", kMediaJobPolling, users_cancel, fail, std::nullopt, std::nullopt,
       kMediaJobCancelled, "failed", 0},
      {"a cancel mark meets a voice clone's completion", kMediaJobCancelRequested, complete_as_its_task_does,
       end_cancelled, std::nullopt, std::nullopt, kMediaJobCompleted, "cancelled", 0},
      {"a retry meets another retry", kMediaJobFailed, users_retry, retry_media_job, std::nullopt,
       std::string(kMediaJobAlreadyActive), kMediaJobQueued, "retried", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string id = plant(c.planted);
    Result<Json> answer = operate_while_the_job_moves(*state, id, c.operation, c.meanwhile);
    if (c.error) {
      EXPECT_EQ(answer.ok() ? "answered " + json_compact_text(*answer) : answer.error(), *c.error);
    } else {
      EXPECT_TRUE(answer.ok()) << answer.error();
      if (answer.ok() && c.status) {
        EXPECT_EQ((*answer)["status"], *c.status);
      }
    }
    MediaJobRecord after = record(id);
    EXPECT_EQ(after.job.status, c.stays);
    EXPECT_EQ(after.attempt.status, c.stays);
    EXPECT_EQ(after.job.current_attempt_no, c.planted == kMediaJobFailed ? 2 : 1);
    auto handle = db();
    SqliteStatement events(*handle, "SELECT COUNT(*) FROM media_job_events WHERE job_id = ?1 AND event_type = ?2");
    events.bind(1, id).bind(2, c.event);
    ASSERT_TRUE(events.step().value());
    EXPECT_EQ(events.integer(0).value(), c.events);
    SqliteStatement attempts(*handle, "SELECT COUNT(*) FROM media_job_attempts WHERE job_id = ?1");
    attempts.bind(1, id);
    ASSERT_TRUE(attempts.step().value());
    EXPECT_EQ(attempts.integer(0).value(), after.job.current_attempt_no);
  }
}

}  // namespace
}  // namespace zarvo
