// The moves of a media job between its states, each checked against the
// transition table before it writes.
#include "media_runtime/media_job_transitions.h"

#include "core/value_excerpt.h"
#include "helpers/sqlite_statement.h"
#include "helpers/time_ids.h"

namespace zarvo {

namespace {

// A move from the status the job holds on disk now: the record in hand may
// have been read before another move (a user's cancel) was written.
Status check_move_of_stored(SqliteConnection& db, const MediaJobRecord& record, std::string_view to) {
  ZARVO_TRY_ASSIGN(BorrowedStatement stored_kept,
                   BorrowedStatement::borrow(db, "SELECT status FROM media_jobs WHERE job_id = ?1"));
  SqliteStatement& stored = *stored_kept;
  stored.bind(1, record.job.job_id);
  ZARVO_TRY_ASSIGN(bool found, stored.step());
  if (!found) return check_media_job_transition(record.job.status, to);
  ZARVO_TRY_ASSIGN(std::string status, stored.text("status"));
  return check_media_job_transition(status, to);
}

Status finish_checked(SqliteConnection& db, const MediaJobRecord& record, std::string_view status,
                      std::string_view message, const std::optional<Json>& result) {
  ZARVO_TRY_STATUS(check_move_of_stored(db, record, status));
  return finish_media_job_attempt(db, record, status, message, result);
}

Status set_checked(SqliteConnection& db, const MediaJobRecord& record, const MediaJobStatusChange& change) {
  ZARVO_TRY_STATUS(check_move_of_stored(db, record, change.status));
  return set_media_job_status(db, record, change);
}

// The current attempt's status as a user's cancel or archive leaves it.
Status set_attempt_status(SqliteConnection& db, const MediaJobRecord& record, std::string_view status,
                          std::string_view reason, std::string_view now) {
  ZARVO_TRY_ASSIGN(BorrowedStatement attempt_kept, BorrowedStatement::borrow(db,
                                                                             "UPDATE media_job_attempts SET status = "
                                                                             "?1, last_error = ?2, updated_at = ?3 "
                                                                             "WHERE attempt_id = ?4"));
  SqliteStatement& attempt = *attempt_kept;
  attempt.bind(1, status).bind(2, reason).bind(3, now).bind(4, record.attempt.attempt_id);
  return attempt.run();
}

}  // namespace

Status check_media_job_transition(std::string_view from, std::string_view to) {
  if (media_job_transition_allowed(from, to)) return {};
  return Error{"invalid media job transition: " + value_excerpt(from) + " -> " + value_excerpt(to)};
}

Result<bool> claim_media_job(SqliteConnection& db, const MediaJobRecord& candidate, std::string_view claimed_status,
                             std::string_view lease_owner, int64_t lease_expires_at) {
  ZARVO_TRY_STATUS(check_media_job_transition(candidate.job.status, claimed_status));
  std::string updated = now_millis_text();
  // Both updates of one claim in one transaction: a kill between them leaves
  // neither a job marked running without its lease nor the reverse.
  ZARVO_TRY_ASSIGN(SqliteTransaction transaction, SqliteTransaction::begin(db));
  Result<bool> done = [&]() -> Result<bool> {
    ZARVO_TRY_ASSIGN(BorrowedStatement job_kept,
                     BorrowedStatement::borrow(db,
                                               "UPDATE media_jobs SET status = ?1, updated_at = ?2, "
                                               "completed_at = CASE WHEN ?3 = 1 THEN ?2 ELSE NULL END "
                                               "WHERE job_id = ?4 AND status = ?5"));
    SqliteStatement& job = *job_kept;
    job.bind(1, claimed_status)
        .bind(2, updated)
        .bind(3, int64_t{0})
        .bind(4, candidate.job.job_id)
        .bind(5, candidate.job.status);
    ZARVO_TRY_ASSIGN(int64_t changed, job.run_changes());
    if (changed == 0) return false;
    ZARVO_TRY_ASSIGN(BorrowedStatement attempt_kept,
                     BorrowedStatement::borrow(db,
                                               "UPDATE media_job_attempts SET status = ?1, lease_owner = ?2, "
                                               "lease_expires_at = ?3, "
                                               "next_poll_at = ?4, retry_not_before_at = ?5, last_error = ?6, "
                                               "response_json = COALESCE(?7, response_json), updated_at = ?8 "
                                               "WHERE attempt_id = ?9 AND status = ?10"));
    SqliteStatement& attempt = *attempt_kept;
    attempt.bind(1, claimed_status)
        .bind(2, lease_owner)
        .bind(3, lease_expires_at)
        .bind(4, candidate.attempt.next_poll_at)
        .bind_null(5)
        .bind(6, candidate.attempt.last_error)
        .bind(7, candidate.attempt.response
                     ? std::optional<std::string>(json_value_to_text(*candidate.attempt.response))
                     : std::nullopt)
        .bind(8, updated)
        .bind(9, candidate.attempt.attempt_id)
        .bind(10, candidate.attempt.status);
    ZARVO_TRY_STATUS(attempt.run());
    return true;
  }();
  if (!done.ok()) return done;
  ZARVO_TRY_STATUS(transaction.commit());
  return done;
}

Status step_media_job(SqliteConnection& db, const MediaJobRecord& record, const MediaJobStatusChange& change) {
  return set_checked(db, record, change);
}

Status recover_media_job(SqliteConnection& db, const MediaJobRecord& record, const MediaJobStatusChange& change) {
  return set_checked(db, record, change);
}

Status wait_media_job_retry(SqliteConnection& db, const MediaJobRecord& record, std::string_view status,
                            int64_t retry_at, std::string_view error, const std::optional<Json>& response) {
  ZARVO_TRY_STATUS(check_move_of_stored(db, record, status));
  std::string updated = now_millis_text();
  ZARVO_TRY_ASSIGN(BorrowedStatement job_kept, BorrowedStatement::borrow(db,
                                                                         "UPDATE media_jobs SET status = ?1, "
                                                                         "updated_at = ?2 WHERE job_id = ?3"));
  SqliteStatement& job = *job_kept;
  job.bind(1, status).bind(2, updated).bind(3, record.job.job_id);
  ZARVO_TRY_STATUS(job.run());
  ZARVO_TRY_ASSIGN(BorrowedStatement attempt_kept,
                   BorrowedStatement::borrow(db,
                                             "UPDATE media_job_attempts SET status = ?1, lease_owner = NULL, "
                                             "lease_expires_at = NULL, "
                                             "next_poll_at = CASE WHEN ?1 = 'polling' THEN "
                                             "COALESCE(next_poll_at, ?2) ELSE "
                                             "next_poll_at END, retry_not_before_at = ?2, last_error = ?3, "
                                             "response_json = COALESCE(?4, response_json), updated_at = ?5 "
                                             "WHERE attempt_id = ?6"));
  SqliteStatement& attempt = *attempt_kept;
  attempt.bind(1, status)
      .bind(2, retry_at)
      .bind(3, error)
      .bind(4, response ? std::optional<std::string>(json_value_to_text(*response)) : std::nullopt)
      .bind(5, updated)
      .bind(6, record.attempt.attempt_id);
  return attempt.run();
}

Status complete_media_job(SqliteConnection& db, const MediaJobRecord& record, const Json& result,
                          std::string_view message, const Json& event_payload,
                          const std::vector<MediaJobArtifactInput>& artifacts) {
  const std::string& id = record.job.job_id;
  return sqlite_in_transaction(db, [&]() -> Status {
    ZARVO_TRY_STATUS(check_move_of_stored(db, record, kMediaJobCompleted));
    for (const MediaJobArtifactInput& artifact : artifacts)
      ZARVO_TRY_STATUS(insert_media_job_artifact(db, id, artifact));
    ZARVO_TRY_STATUS(set_media_job_result(db, id, result, true));
    ZARVO_TRY_STATUS(set_media_job_status(db, record,
                                          {.status = std::string(kMediaJobCompleted),
                                           .provider_task_id = record.attempt.provider_task_id,
                                           .provider_status_url = record.attempt.provider_status_url,
                                           .next_poll_at = std::nullopt,
                                           .response = result,
                                           .last_error = std::nullopt,
                                           .release_lease = true}));
    return insert_media_job_event(db, id, record.attempt.attempt_id, kMediaJobCompleted, message, event_payload);
  });
}

Status fail_media_job(SqliteConnection& db, const MediaJobRecord& record, std::string_view message,
                      const std::optional<Json>& result) {
  return finish_checked(db, record, kMediaJobFailed, message, result);
}

Status dead_letter_media_job(SqliteConnection& db, const MediaJobRecord& record, std::string_view message,
                             const std::optional<Json>& result) {
  return finish_checked(db, record, kMediaJobDeadLettered, message, result);
}

Status end_cancelled_media_job(SqliteConnection& db, const MediaJobRecord& record, std::string_view message) {
  return finish_checked(db, record, kMediaJobCancelled, message, std::nullopt);
}

Status request_media_job_cancel(SqliteConnection& db, const MediaJobRecord& record, std::string_view next,
                                std::string_view reason, std::string_view now) {
  ZARVO_TRY_STATUS(check_move_of_stored(db, record, next));
  ZARVO_TRY_ASSIGN(BorrowedStatement job_kept,
                   BorrowedStatement::borrow(db,
                                             "UPDATE media_jobs SET status = ?1, cancel_reason = "
                                             "?2, updated_at = ?3, "
                                             "completed_at = CASE WHEN ?1 = 'cancelled' THEN ?3 "
                                             "ELSE completed_at END WHERE job_id = ?4"));
  SqliteStatement& job = *job_kept;
  job.bind(1, next).bind(2, reason).bind(3, now).bind(4, record.job.job_id);
  ZARVO_TRY_STATUS(job.run());
  return set_attempt_status(db, record, next, reason, now);
}

Status archive_media_job_row(SqliteConnection& db, const MediaJobRecord& record, std::string_view next,
                             std::string_view reason, std::string_view now) {
  ZARVO_TRY_STATUS(check_move_of_stored(db, record, next));
  bool changed = next != record.job.status;
  ZARVO_TRY_ASSIGN(BorrowedStatement job_kept, BorrowedStatement::borrow(db,
                                                                         "UPDATE media_jobs SET status = ?1, "
                                                                         "cancel_reason = CASE WHEN ?2 = 1 THEN ?3 "
                                                                         "ELSE cancel_reason END, archived_at = ?4, "
                                                                         "archive_reason = ?3, updated_at = ?4, "
                                                                         "completed_at = CASE WHEN ?1 = 'cancelled' "
                                                                         "AND ?2 = 1 THEN ?4 ELSE completed_at END "
                                                                         "WHERE job_id = ?5"));
  SqliteStatement& job = *job_kept;
  job.bind(1, next).bind(2, int64_t{changed ? 1 : 0}).bind(3, reason).bind(4, now).bind(5, record.job.job_id);
  ZARVO_TRY_STATUS(job.run());
  if (!changed) return {};
  return set_attempt_status(db, record, next, reason, now);
}

Status requeue_media_job(SqliteConnection& db, const MediaJobRecord& record, int64_t attempt_no,
                         std::string_view attempt_id, std::string_view idempotency_key, std::string_view now) {
  ZARVO_TRY_STATUS(check_move_of_stored(db, record, kMediaJobQueued));
  ZARVO_TRY_ASSIGN(BorrowedStatement insert_kept,
                   BorrowedStatement::borrow(db,
                                             "INSERT INTO media_job_attempts (attempt_id, job_id, attempt_no, "
                                             "status, idempotency_key, "
                                             "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6)"));
  SqliteStatement& insert = *insert_kept;
  insert.bind(1, attempt_id)
      .bind(2, record.job.job_id)
      .bind(3, attempt_no)
      .bind(4, kMediaJobQueued)
      .bind(5, idempotency_key)
      .bind(6, now);
  ZARVO_TRY_STATUS(insert.run());
  ZARVO_TRY_ASSIGN(BorrowedStatement update_kept,
                   BorrowedStatement::borrow(db,
                                             "UPDATE media_jobs SET status = ?1, "
                                             "current_attempt_no = ?2, cancel_reason = NULL, "
                                             "archived_at = NULL, archive_reason = NULL, "
                                             "completed_at = NULL, updated_at = ?3 "
                                             "WHERE job_id = ?4"));
  SqliteStatement& update = *update_kept;
  update.bind(1, kMediaJobQueued).bind(2, attempt_no).bind(3, now).bind(4, record.job.job_id);
  return update.run();
}

}  // namespace zarvo
