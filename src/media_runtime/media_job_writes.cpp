// The shared writes on media jobs, the job view and the two runtime events.
#include "media_runtime/media_job_writes.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "app_state/workspace.h"
#include "events/event_sink.h"
#include "helpers/held_folder.h"
#include "helpers/time_ids.h"
#include "json/json_optional.h"
#include "logging/redaction.h"
#include "media_runtime/media_runtime_wake.h"
#include "media_runtime/media_row_ids.h"
#include "helpers/sqlite_statement.h"

namespace zarvo {

namespace {

constexpr int64_t kRecentEvents = 12;

Json optional_number_value(const std::optional<int64_t>& number) { return number ? Json(*number) : Json(); }

std::optional<std::string> optional_json_text(const std::optional<Json>& value) {
  if (!value) return std::nullopt;
  return json_value_to_text(*value);
}

Json attempt_view(const MediaJobAttemptRow& attempt) {
  return Json{{"attemptId", attempt.attempt_id},
              {"attemptNo", attempt.attempt_no},
              {"status", attempt.status},
              {"providerTaskId", text_or_null(attempt.provider_task_id)},
              {"providerStatusUrl", text_or_null(attempt.provider_status_url)},
              {"idempotencyKey", attempt.idempotency_key},
              {"leaseOwner", text_or_null(attempt.lease_owner)},
              {"leaseExpiresAt", optional_number_value(attempt.lease_expires_at)},
              {"nextPollAt", optional_number_value(attempt.next_poll_at)},
              {"retryNotBeforeAt", optional_number_value(attempt.retry_not_before_at)},
              {"lastError", text_or_null(attempt.last_error)},
              {"response", attempt.response.value_or(Json())},
              {"createdAt", attempt.created_at},
              {"updatedAt", attempt.updated_at}};
}

// A provider's error text or answer may quote the key it was sent (an
// "Incorrect API key provided: sk-…"); what a job keeps has no key in clear.
std::optional<std::string> without_credentials(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return redact_credentials(*text);
}
std::optional<Json> without_credentials(const std::optional<Json>& value) {
  if (!value) return std::nullopt;
  Json copy = *value;
  redact_credentials_in(copy);
  return copy;
}

}  // namespace

Status set_media_job_status(SqliteConnection& db, const MediaJobRecord& record, const MediaJobStatusChange& change) {
  std::string now = now_millis_text();
  ZARVO_TRY_ASSIGN(BorrowedStatement job_kept,
                   BorrowedStatement::borrow(db,
                                             "UPDATE media_jobs SET status = ?1, updated_at = ?2 WHERE job_id = ?3"));
  SqliteStatement& job = *job_kept;
  job.bind(1, change.status).bind(2, now).bind(3, record.job.job_id);
  ZARVO_TRY_STATUS(job.run());
  ZARVO_TRY_ASSIGN(BorrowedStatement attempt_kept,
                   BorrowedStatement::borrow(db,
                                             "UPDATE media_job_attempts SET status = ?1, "
                                             "provider_task_id = COALESCE(?2, provider_task_id), "
                                             "provider_status_url = COALESCE(?3, provider_status_url), "
                                             "lease_owner = CASE WHEN ?4 = 1 THEN NULL ELSE lease_owner END, "
                                             "lease_expires_at = CASE WHEN ?4 = 1 THEN NULL ELSE "
                                             "lease_expires_at END, "
                                             "next_poll_at = ?5, retry_not_before_at = NULL, "
                                             "response_json = COALESCE(?6, response_json), last_error = ?7, "
                                             "updated_at = ?8 "
                                             "WHERE attempt_id = ?9"));
  SqliteStatement& attempt = *attempt_kept;
  attempt.bind(1, change.status)
      .bind(2, change.provider_task_id)
      .bind(3, change.provider_status_url)
      .bind(4, int64_t{change.release_lease ? 1 : 0})
      .bind(5, change.next_poll_at)
      .bind(6, optional_json_text(without_credentials(change.response)))
      .bind(7, without_credentials(change.last_error))
      .bind(8, now)
      .bind(9, record.attempt.attempt_id);
  ZARVO_TRY_STATUS(attempt.run());
  return {};
}

Status set_media_job_result(SqliteConnection& db, std::string_view job_id, const Json& result, bool mark_completed) {
  std::string now = now_millis_text();
  ZARVO_TRY_ASSIGN(BorrowedStatement update_kept,
                   BorrowedStatement::borrow(db,
                                             "UPDATE media_jobs SET result_json = ?1, updated_at = ?2, "
                                             "completed_at = CASE WHEN ?3 = 1 THEN ?2 ELSE completed_at END "
                                             "WHERE job_id = ?4"));
  SqliteStatement& update = *update_kept;
  update.bind(1, json_value_to_text(result)).bind(2, now).bind(3, int64_t{mark_completed ? 1 : 0}).bind(4, job_id);
  ZARVO_TRY_STATUS(update.run());
  return {};
}

Status finish_media_job_attempt(SqliteConnection& db, const MediaJobRecord& record, std::string_view status,
                                std::string_view message, const std::optional<Json>& result) {
  std::string now = now_millis_text();
  auto result_text = optional_json_text(without_credentials(result));
  const std::string safe_message = redact_credentials(message);
  ZARVO_TRY_ASSIGN(BorrowedStatement job_kept,
                   BorrowedStatement::borrow(db,
                                             "UPDATE media_jobs SET status = ?1, "
                                             "cancel_reason = CASE WHEN ?1 = 'cancelled' THEN ?2 ELSE "
                                             "cancel_reason END, "
                                             "result_json = COALESCE(?3, result_json), updated_at = "
                                             "?4, completed_at = ?4 WHERE job_id = ?5"));
  SqliteStatement& job = *job_kept;
  job.bind(1, status).bind(2, safe_message).bind(3, result_text).bind(4, now).bind(5, record.job.job_id);
  ZARVO_TRY_STATUS(job.run());
  ZARVO_TRY_ASSIGN(BorrowedStatement attempt_kept,
                   BorrowedStatement::borrow(db,
                                             "UPDATE media_job_attempts SET status = ?1, lease_owner = NULL, "
                                             "lease_expires_at = NULL, "
                                             "next_poll_at = NULL, retry_not_before_at = NULL, last_error = ?2, "
                                             "response_json = COALESCE(?3, response_json), updated_at = ?4 WHERE "
                                             "attempt_id = ?5"));
  SqliteStatement& attempt = *attempt_kept;
  attempt.bind(1, status).bind(2, safe_message).bind(3, result_text).bind(4, now).bind(5, record.attempt.attempt_id);
  ZARVO_TRY_STATUS(attempt.run());
  return {};
}

Status insert_media_job_event(SqliteConnection& db, std::string_view job_id,
                              const std::optional<std::string>& attempt_id, std::string_view event_type,
                              std::string_view message, const std::optional<Json>& payload, std::optional<int64_t> at) {
  std::string id = timestamped_id("media-job-event");
  const std::string created_at = at ? std::to_string(*at) : now_millis_text();
  const std::string safe_message = redact_credentials(message);
  const std::optional<std::string> payload_text = optional_json_text(without_credentials(payload));
  ZARVO_TRY_ASSIGN(BorrowedStatement insert_kept,
                   BorrowedStatement::borrow(db,
                                             "INSERT INTO media_job_events (event_id, job_id, attempt_id, "
                                             "event_type, message, "
                                             "payload_json, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"));
  SqliteStatement& insert = *insert_kept;
  return insert_under_free_id("media-job-event", "media_job_events.event_id", id, [&](const std::string& free) {
    insert.bind(1, free)
        .bind(2, job_id)
        .bind(3, attempt_id)
        .bind(4, event_type)
        .bind(5, safe_message)
        .bind(6, payload_text)
        .bind(7, created_at);
    return insert.run();
  });
}

Status insert_media_job_artifact(SqliteConnection& db, std::string_view job_id, const MediaJobArtifactInput& artifact) {
  std::string id = timestamped_id("media-job-artifact");
  ZARVO_TRY_ASSIGN(BorrowedStatement insert_kept,
                   BorrowedStatement::borrow(db,
                                             "INSERT INTO media_job_artifacts (artifact_id, job_id, "
                                             "kind, relative_path, absolute_path, "
                                             "mime_type, preview_url, metadata_json, created_at) "
                                             "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)"));
  SqliteStatement& insert = *insert_kept;
  return insert_under_free_id("media-job-artifact", "media_job_artifacts.artifact_id", id,
                              [&](const std::string& free) {
                                insert.bind(1, free)
                                    .bind(2, job_id)
                                    .bind(3, artifact.kind)
                                    .bind(4, artifact.relative_path)
                                    .bind(5, artifact.absolute_path)
                                    .bind(6, artifact.mime_type)
                                    .bind(7, artifact.preview_url)
                                    .bind(8, optional_json_text(artifact.metadata))
                                    .bind(9, now_millis_text());
                                return insert.run();
                              });
}

Json media_job_artifact_view(const MediaJobArtifactRow& row) {
  Json view{{"artifactId", row.artifact_id},
            {"jobId", row.job_id},
            {"kind", row.kind},
            {"relativePath", text_or_null(row.relative_path)},
            {"absolutePath", text_or_null(row.absolute_path)},
            {"mimeType", text_or_null(row.mime_type)},
            {"previewUrl", text_or_null(row.preview_url)},
            {"createdAt", row.created_at}};
  if (row.metadata) view["metadata"] = *row.metadata;
  return view;
}

Result<Json> load_media_job_view(SqliteConnection& db, std::string_view job_id) {
  ZARVO_TRY_ASSIGN(auto loaded, load_media_job_row(db, job_id));
  if (!loaded) return Json();
  const MediaJobRow& job = loaded->job;
  ZARVO_TRY_ASSIGN(auto artifacts, list_media_job_artifacts(db, job_id));
  Json artifact_views = Json::array();
  for (const auto& artifact : artifacts) artifact_views.push_back(media_job_artifact_view(artifact));
  ZARVO_TRY_ASSIGN(BorrowedStatement events_kept,
                   BorrowedStatement::borrow(db,
                                             "SELECT event_type, message, payload_json, created_at "
                                             "FROM media_job_events WHERE job_id = ?1 "
                                             "ORDER BY created_at DESC, event_id DESC LIMIT ?2"));
  SqliteStatement& events = *events_kept;
  events.bind(1, job_id).bind(2, kRecentEvents);
  Json recent = Json::array();
  while (true) {
    ZARVO_TRY_ASSIGN(bool row, events.step());
    if (!row) break;
    ZARVO_TRY_ASSIGN(std::string type, events.text("event_type"));
    ZARVO_TRY_ASSIGN(std::string message, events.text("message"));
    ZARVO_TRY_ASSIGN(auto payload_text, events.optional_text("payload_json"));
    ZARVO_TRY_ASSIGN(std::string created, events.text("created_at"));
    recent.push_back(Json{{"eventType", type},
                          {"message", message},
                          {"payload", parse_json_column(payload_text).value_or(Json())},
                          {"createdAt", created}});
  }
  return Json{{"jobId", job.job_id},
              {"kind", job.kind},
              {"source", job.source},
              {"queueMode", job.queue_mode},
              {"priority", job.priority},
              {"status", job.status},
              {"providerKey", job.provider_key},
              {"providerModel", text_or_null(job.provider_model)},
              {"request", job.request},
              {"result", job.result.value_or(Json())},
              {"projectId", text_or_null(job.project_id)},
              {"manuscriptPath", text_or_null(job.manuscript_path)},
              {"videoProjectPath", text_or_null(job.video_project_path)},
              {"ownerSessionId", text_or_null(job.owner_session_id)},
              {"cancelReason", text_or_null(job.cancel_reason)},
              {"archivedAt", text_or_null(job.archived_at)},
              {"archiveReason", text_or_null(job.archive_reason)},
              {"createdAt", job.created_at},
              {"updatedAt", job.updated_at},
              {"completedAt", text_or_null(job.completed_at)},
              {"attempt", attempt_view(loaded->attempt)},
              {"artifacts", std::move(artifact_views)},
              {"recentEvents", std::move(recent)}};
}

void emit_media_job_updated(const AppState& state, std::string_view job_id) {
  Json view;
  {
    auto db = open_media_jobs_db(state);
    if (!db.ok()) return;
    auto loaded = load_media_job_view(**db, job_id);
    if (!loaded.ok()) return;
    view = std::move(loaded).value();
  }
  // A change of a job may make work due (a new, retried or cancelled job).
  wake_media_runtime();
  emit_event("generation:job-updated", view);
}

void emit_media_job_log(std::string_view job_id, std::string_view message, const std::optional<Json>& payload) {
  emit_event("generation:job-log", Json{{"jobId", job_id},
                                        {"message", message},
                                        {"payload", payload.value_or(Json())},
                                        {"createdAt", now_millis_text()}});
}

Status clear_sequence_artifacts(AppState& state, const std::string& job_id, std::string_view whole_kind,
                                std::string_view segment_kind, std::string_view work_folder) {
  namespace fs = std::filesystem;
  const fs::path job_name(job_id);
  if (job_id.empty() || job_name.filename() != job_name || job_id == "." || job_id == "..")
    return Error{"媒体任务编号必须是单个名称：" + job_id, ErrorKind::InvalidInput};
  // The job's files are removed beneath the workspace held open: the paths
  // recorded (in a database the agent's commands can reach) lead nowhere
  // else, a link on the way is refused and a link at a file's place is
  // removed itself, never followed.
  ZARVO_TRY_ASSIGN(fs::path root_path, workspace_root(state));
  ZARVO_TRY_ASSIGN(HeldFolder root, held_workspace_root(state));
  ZARVO_TRY_ASSIGN(auto db, open_media_jobs_db(state));
  ZARVO_TRY_ASSIGN(BorrowedStatement files_kept,
                   BorrowedStatement::borrow(*db,
                                             "SELECT absolute_path FROM media_job_artifacts "
                                             "WHERE job_id = ?1 AND kind IN (?2, ?3)"));
  SqliteStatement& files = *files_kept;
  files.bind(1, job_id).bind(2, whole_kind).bind(3, segment_kind);
  while (true) {
    auto row = files.step();
    if (!row.ok() || !*row) break;
    auto path = files.optional_text("absolute_path");
    if (!path.ok() || !*path) continue;
    // Only a file of the workspace was ever made for a sequence: any other
    // path recorded is left alone.
    const fs::path inner = fs::path(**path).lexically_normal().lexically_relative(root_path.lexically_normal());
    if (inner.empty() || !is_beneath_path(inner)) continue;
    const std::optional<struct stat> there = root.entry(inner);
    if (there && !S_ISDIR(there->st_mode)) ZARVO_TRY_STATUS(root.remove(inner));
  }
  ZARVO_TRY_ASSIGN(BorrowedStatement remove_kept,
                   BorrowedStatement::borrow(*db,
                                             "DELETE FROM media_job_artifacts WHERE job_id = ?1 AND kind IN (?2, ?3)"));
  SqliteStatement& remove = *remove_kept;
  remove.bind(1, job_id).bind(2, whole_kind).bind(3, segment_kind);
  ZARVO_TRY_STATUS(remove.run());
  // The work folder, where it is there at all.
  const fs::path runtime_inner = fs::path(".zarvo") / "media-runtime";
  if (root.entry(runtime_inner)) {
    ZARVO_TRY_ASSIGN(HeldFolder runtime, root.folder(runtime_inner));
    ZARVO_TRY_STATUS(runtime.remove(fs::path(work_folder) / job_name));
  }
  return {};
}

}  // namespace zarvo
