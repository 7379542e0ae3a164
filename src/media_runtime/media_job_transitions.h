// The moves of a job between its states, one function each. Every one reads
// the job's status as the caller loaded it, asks the transition table
// (`media_runtime/media_job_states.h`) and refuses a move the table does not
// allow with an error, writing nothing. Each writes the job and its current
// attempt; the caller holds the transaction where a move is one step of
// several.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "media_runtime/media_job_db.h"
#include "media_runtime/media_job_records.h"
#include "media_runtime/media_job_states.h"
#include "media_runtime/media_job_writes.h"

namespace zarvo {

// "invalid media job transition: <from> -> <to>" for a move the table refuses.
Status check_media_job_transition(std::string_view from, std::string_view to);

// A task's claim: `claimed_status` and the lease for `lease_owner` until
// `lease_expires_at`, both rows only while they still hold the candidate's
// states, in one transaction. False when another claim came first.
Result<bool> claim_media_job(SqliteConnection& db, const MediaJobRecord& candidate, std::string_view claimed_status,
                             std::string_view lease_owner, int64_t lease_expires_at);

// A task's next step on the job it holds (submitted, ready for download, an
// image recorded, polled again).
Status step_media_job(SqliteConnection& db, const MediaJobRecord& record, const MediaJobStatusChange& change);

// The lease recovery's write on a job whose task's lease ran out or was cut
// off by a restart (ended, rescheduled, or released in its state).
Status recover_media_job(SqliteConnection& db, const MediaJobRecord& record, const MediaJobStatusChange& change);

// The wait before a failed task is tried again: `status`, the lease
// released, `retry_at` as the attempt's earliest time (and its poll time when
// it polls and has none), the error and the response kept.
Status wait_media_job_retry(SqliteConnection& db, const MediaJobRecord& record, std::string_view status,
                            int64_t retry_at, std::string_view error, const std::optional<Json>& response);

// The job's completion, in one transaction: its artifacts, its result (and
// completion time), "completed" for the job and its attempt (provider fields
// kept, poll time, error and lease cleared, the result as the response), and
// the "completed" event with `message` and `event_payload`.
Status complete_media_job(SqliteConnection& db, const MediaJobRecord& record, const Json& result,
                          std::string_view message, const Json& event_payload,
                          const std::vector<MediaJobArtifactInput>& artifacts = {});

// The job's end as "failed", "dead_lettered" or "cancelled" (by its task or
// after a cancel asked for), through `finish_media_job_attempt`.
Status fail_media_job(SqliteConnection& db, const MediaJobRecord& record, std::string_view message,
                      const std::optional<Json>& result);
Status dead_letter_media_job(SqliteConnection& db, const MediaJobRecord& record, std::string_view message,
                             const std::optional<Json>& result);
Status end_cancelled_media_job(SqliteConnection& db, const MediaJobRecord& record, std::string_view message);

// A user's cancel or archive: the job becomes `next` ("cancel_requested" for
// a job a task holds, else "cancelled") with `reason`. The cancel writes the
// reason as the job's cancel reason; the archive also marks the job archived
// at `now` (its reason `reason`) and keeps its state when `next` is it.
Status request_media_job_cancel(SqliteConnection& db, const MediaJobRecord& record, std::string_view next,
                                std::string_view reason, std::string_view now);
Status archive_media_job_row(SqliteConnection& db, const MediaJobRecord& record, std::string_view next,
                             std::string_view reason, std::string_view now);

// A user's retry: a new "queued" attempt `attempt_no` with its ids, the job
// "queued" again with it, its cancel, archive and completion cleared.
Status requeue_media_job(SqliteConnection& db, const MediaJobRecord& record, int64_t attempt_no,
                         std::string_view attempt_id, std::string_view idempotency_key, std::string_view now);

}  // namespace zarvo
