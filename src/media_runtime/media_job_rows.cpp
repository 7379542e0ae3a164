// Reading the media job rows by column name.
#include "media_runtime/media_job_rows.h"

#include "json/json_parse.h"
#include "media_runtime/media_job_db.h"

namespace zarvo {

namespace {

// The column name under a prefix; the plain name needs no copy.
struct ColumnName {
  std::string joined;
  std::string_view name;
  ColumnName(std::string_view prefix, std::string_view plain) {
    if (prefix.empty()) {
      name = plain;
    } else {
      joined = std::string(prefix) + std::string(plain);
      name = joined;
    }
  }
  operator std::string_view() const { return name; }
};

ColumnName col(std::string_view prefix, std::string_view name) { return ColumnName(prefix, name); }

}  // namespace

Result<MediaJobRow> read_media_job_row(const SqliteStatement& row, std::string_view p) {
  MediaJobRow job;
  ZARVO_TRY_ASSIGN(job.job_id, row.text(col(p, "job_id")));
  ZARVO_TRY_ASSIGN(job.kind, row.text(col(p, "kind")));
  ZARVO_TRY_ASSIGN(job.source, row.text(col(p, "source")));
  ZARVO_TRY_ASSIGN(job.queue_mode, row.text(col(p, "queue_mode")));
  ZARVO_TRY_ASSIGN(job.priority, row.text(col(p, "priority")));
  ZARVO_TRY_ASSIGN(job.status, row.text(col(p, "status")));
  ZARVO_TRY_ASSIGN(job.provider_key, row.text(col(p, "provider_key")));
  ZARVO_TRY_ASSIGN(job.provider_model, row.optional_text(col(p, "provider_model")));
  ZARVO_TRY_ASSIGN(std::string request_text, row.text(col(p, "request_json")));
  auto request = parse_bounded_json(request_text);
  job.request = request.ok() ? std::move(request).value() : Json();
  ZARVO_TRY_ASSIGN(auto result_text, row.optional_text(col(p, "result_json")));
  job.result = parse_json_column(result_text);
  ZARVO_TRY_ASSIGN(job.project_id, row.optional_text(col(p, "project_id")));
  ZARVO_TRY_ASSIGN(job.manuscript_path, row.optional_text(col(p, "manuscript_path")));
  ZARVO_TRY_ASSIGN(job.video_project_path, row.optional_text(col(p, "video_project_path")));
  ZARVO_TRY_ASSIGN(job.owner_session_id, row.optional_text(col(p, "owner_session_id")));
  ZARVO_TRY_ASSIGN(job.current_attempt_no, row.integer(col(p, "current_attempt_no")));
  ZARVO_TRY_ASSIGN(job.cancel_reason, row.optional_text(col(p, "cancel_reason")));
  ZARVO_TRY_ASSIGN(job.archived_at, row.optional_text(col(p, "archived_at")));
  ZARVO_TRY_ASSIGN(job.archive_reason, row.optional_text(col(p, "archive_reason")));
  ZARVO_TRY_ASSIGN(job.created_at, row.text(col(p, "created_at")));
  ZARVO_TRY_ASSIGN(job.updated_at, row.text(col(p, "updated_at")));
  ZARVO_TRY_ASSIGN(job.completed_at, row.optional_text(col(p, "completed_at")));
  return job;
}

Result<MediaJobAttemptRow> read_media_attempt_row(const SqliteStatement& row, std::string_view p) {
  MediaJobAttemptRow attempt;
  ZARVO_TRY_ASSIGN(attempt.attempt_id, row.text(col(p, "attempt_id")));
  ZARVO_TRY_ASSIGN(attempt.job_id, row.text(col(p, "job_id")));
  ZARVO_TRY_ASSIGN(attempt.attempt_no, row.integer(col(p, "attempt_no")));
  ZARVO_TRY_ASSIGN(attempt.status, row.text(col(p, "status")));
  ZARVO_TRY_ASSIGN(attempt.provider_task_id, row.optional_text(col(p, "provider_task_id")));
  ZARVO_TRY_ASSIGN(attempt.provider_status_url, row.optional_text(col(p, "provider_status_url")));
  ZARVO_TRY_ASSIGN(attempt.idempotency_key, row.text(col(p, "idempotency_key")));
  ZARVO_TRY_ASSIGN(attempt.lease_owner, row.optional_text(col(p, "lease_owner")));
  ZARVO_TRY_ASSIGN(attempt.lease_expires_at, row.optional_integer(col(p, "lease_expires_at")));
  ZARVO_TRY_ASSIGN(attempt.next_poll_at, row.optional_integer(col(p, "next_poll_at")));
  ZARVO_TRY_ASSIGN(attempt.retry_not_before_at, row.optional_integer(col(p, "retry_not_before_at")));
  ZARVO_TRY_ASSIGN(attempt.last_error, row.optional_text(col(p, "last_error")));
  ZARVO_TRY_ASSIGN(auto response_text, row.optional_text(col(p, "response_json")));
  attempt.response = parse_json_column(response_text);
  ZARVO_TRY_ASSIGN(attempt.created_at, row.text(col(p, "created_at")));
  ZARVO_TRY_ASSIGN(attempt.updated_at, row.text(col(p, "updated_at")));
  return attempt;
}

Result<MediaJobArtifactRow> read_media_artifact_row(const SqliteStatement& row) {
  MediaJobArtifactRow artifact;
  ZARVO_TRY_ASSIGN(artifact.artifact_id, row.text("artifact_id"));
  ZARVO_TRY_ASSIGN(artifact.job_id, row.text("job_id"));
  ZARVO_TRY_ASSIGN(artifact.kind, row.text("kind"));
  ZARVO_TRY_ASSIGN(artifact.relative_path, row.optional_text("relative_path"));
  ZARVO_TRY_ASSIGN(artifact.absolute_path, row.optional_text("absolute_path"));
  ZARVO_TRY_ASSIGN(artifact.mime_type, row.optional_text("mime_type"));
  ZARVO_TRY_ASSIGN(artifact.preview_url, row.optional_text("preview_url"));
  ZARVO_TRY_ASSIGN(auto metadata_text, row.optional_text("metadata_json"));
  artifact.metadata = parse_json_column(metadata_text);
  ZARVO_TRY_ASSIGN(artifact.created_at, row.text("created_at"));
  return artifact;
}

Result<MediaJobRecord> media_job_joined_row(const SqliteStatement& row) {
  MediaJobRecord record;
  ZARVO_TRY_ASSIGN(record.job, read_media_job_row(row, ""));
  ZARVO_TRY_ASSIGN(record.attempt, read_media_attempt_row(row, "a_"));
  return record;
}

}  // namespace zarvo
