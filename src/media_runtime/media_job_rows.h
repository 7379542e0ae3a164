// The row readers of the media job database: each record read by column
// name from the current row of a statement, the attempt's columns of a
// joined row under a prefix ("a_").
#pragma once

#include <string_view>

#include "core/result.h"
#include "media_runtime/media_job_records.h"
#include "helpers/sqlite_statement.h"

namespace zarvo {

Result<MediaJobRow> read_media_job_row(const SqliteStatement& row, std::string_view prefix);
Result<MediaJobAttemptRow> read_media_attempt_row(const SqliteStatement& row, std::string_view prefix);
Result<MediaJobArtifactRow> read_media_artifact_row(const SqliteStatement& row);
// A job's columns under their names and its current attempt's under "a_".
Result<MediaJobRecord> media_job_joined_row(const SqliteStatement& row);

// The attempt columns of the claim and listing joins, renamed with "a_".
inline constexpr const char* kJoinedAttemptColumns =
    "a.attempt_id AS a_attempt_id, a.job_id AS a_job_id, a.attempt_no AS "
    "a_attempt_no, a.status AS a_status, "
    "a.provider_task_id AS a_provider_task_id, a.provider_status_url AS "
    "a_provider_status_url, "
    "a.idempotency_key AS a_idempotency_key, a.lease_owner AS a_lease_owner, "
    "a.lease_expires_at AS a_lease_expires_at, a.next_poll_at AS "
    "a_next_poll_at, "
    "a.retry_not_before_at AS a_retry_not_before_at, a.last_error AS "
    "a_last_error, "
    "a.response_json AS a_response_json, a.created_at AS a_created_at, "
    "a.updated_at AS a_updated_at";

}  // namespace zarvo
