// Lease recovery, the two-hour time-out of video jobs and the retry decision.
#include "media_runtime/media_lease_recovery.h"

#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "json/json_optional.h"
#include "logging/redaction.h"
#include "media_providers/reference_media.h"
#include "media_runtime/image_job_generation.h"
#include "media_runtime/media_job_control.h"
#include "media_runtime/media_job_db.h"
#include "media_runtime/media_job_states.h"
#include "media_runtime/media_job_transitions.h"
#include "media_runtime/media_job_writes.h"
#include "helpers/sqlite_statement.h"

namespace zarvo {

namespace {

constexpr const char* kVideoTimeoutMessage = "视频生成超时：2 小时内未拿到服务端任务，已停止排队。";
constexpr const char* kVideoTaskTimeoutMessage = "视频生成超时：服务端任务 2 小时内未完成，已停止轮询。";
constexpr const char* kRecoveredVideoLease = "Recovered expired video runtime lease";
constexpr const char* kInterruptedByRestart = "interrupted by restart";

struct RetryRule {
  std::string_view task_kind;
  std::string_view status;
  std::string_view event_type;
  int64_t limit;
  int64_t base_delay_ms;
};

constexpr RetryRule kRetryRules[] = {
    {"video-poll", kMediaJobPolling, "retry_video_poll", 12, 5000},
    {"image-submit", kMediaJobQueued, "retry_image_submit", 3, 1500},
    {"video-submit", kMediaJobQueued, "retry_video_submit", 3, 2500},
    {"audio-submit", kMediaJobQueued, "retry_audio_submit", 3, 1500},
    {"video-download", kMediaJobDownloading, "retry_video_download", 8, 5000},
    {"voice-clone-submit", kMediaJobQueued, "retry_voice_clone_submit", 3, 2500},
    {"video-sequence-submit", kMediaJobQueued, "retry_video_sequence_submit", 3, 2500},
    {"audio-sequence-submit", kMediaJobQueued, "retry_audio_sequence_submit", 3, 1500},
};

const RetryRule* find_rule(std::string_view task_kind) {
  for (const auto& rule : kRetryRules)
    if (rule.task_kind == task_kind) return &rule;
  return nullptr;
}

// The submit task of a job kind, for work a restart cut off.
std::string_view submit_task_of(std::string_view job_kind) {
  if (job_kind == "image") return "image-submit";
  if (job_kind == "audio") return "audio-submit";
  if (job_kind == "audio_sequence") return "audio-sequence-submit";
  if (job_kind == "voice_clone") return "voice-clone-submit";
  if (job_kind == "video_sequence") return "video-sequence-submit";
  return "";
}

Result<std::vector<std::string>> select_ids(SqliteConnection& db, const std::string& sql, std::optional<int64_t> now) {
  ZARVO_TRY_ASSIGN(BorrowedStatement query_kept, BorrowedStatement::borrow(db, sql));
  SqliteStatement& query = *query_kept;
  if (now) query.bind(1, *now);
  std::vector<std::string> ids;
  while (true) {
    ZARVO_TRY_ASSIGN(bool row, query.step());
    if (!row) break;
    ZARVO_TRY_ASSIGN(std::string id, query.text("job_id"));
    ids.push_back(std::move(id));
  }
  return ids;
}

// An error that no retry can mend: the job fails at once. A reference or
// sample refused for lying outside the workspace is one for every task (the
// same files are refused again), a provider's "HTTP 404" on a video task (a
// status URL or file that is gone) another, as it is for a voice clone's
// submission. Any of the app's own refusals (Refused: an address the web
// rules refuse, a link in place of the folder the results go to) answers the
// same on every try.
bool fails_at_once(std::string_view task_kind, std::string_view error, ErrorKind kind) {
  if (error.find(kReferenceOutsideWorkspace) != std::string_view::npos || kind == ErrorKind::Refused) return true;
  bool video_task = task_kind == "video-submit" || task_kind == "video-poll" || task_kind == "video-download" ||
                    task_kind == "video-sequence-submit";
  if (!video_task && task_kind != "voice-clone-submit") return false;
  std::string lower = text_ascii_lower(error);
  if (lower.find("http 404") != std::string::npos) return true;
  return task_kind == "voice-clone-submit" &&
         lower.find("no active source available for this model") != std::string::npos;
}

bool is_resumable_video_task(std::string_view task_kind, const MediaJobRecord& record) {
  if (record.job.kind != "video") return false;
  if (task_kind == "video-poll") return record.attempt.provider_task_id.has_value();
  if (task_kind == "video-download")
    return record.job.result && record.job.result->is_object() && record.job.result->value("ready", false) == true;
  return false;
}

std::optional<int64_t> parse_int_text(std::string_view text) {
  std::string trimmed = trim_text(text);
  if (trimmed.empty()) return std::nullopt;
  try {
    size_t used = 0;
    long long value = std::stoll(trimmed, &used);
    if (used != trimmed.size()) return std::nullopt;
    return value;
  } catch (...) {
    return std::nullopt;
  }
}

// An image attempt keeps its delivered pictures while it may run again; the
// recovery that ends its job lets them go.
void drop_ended_attempt_files(AppState& state, const MediaJobRecord& record) {
  if (record.job.kind == "image") drop_image_attempt_deliveries(state, record);
}

Status recover_one(AppState& state, SqliteConnection& db, const MediaJobRecord& record, int64_t now, bool at_start) {
  const MediaJobRow& job = record.job;
  const MediaJobAttemptRow& attempt = record.attempt;
  Json lease_facts{{"previousStatus", job.status},
                   {"leaseOwner", text_or_null(attempt.lease_owner)},
                   {"leaseExpiresAt", attempt.lease_expires_at ? Json(*attempt.lease_expires_at) : Json()}};
  if (job.status == kMediaJobCancelRequested) {
    ZARVO_TRY_STATUS(recover_media_job(db, record,
                                       {.status = std::string(kMediaJobCancelled),
                                        .provider_task_id = attempt.provider_task_id,
                                        .provider_status_url = attempt.provider_status_url,
                                        .next_poll_at = attempt.next_poll_at,
                                        .response = attempt.response,
                                        .last_error = "User requested cancellation",
                                        .release_lease = true}));
    ZARVO_TRY_STATUS(insert_media_job_event(db, job.job_id, attempt.attempt_id, kMediaJobCancelled,
                                            "Media generation job cancellation completed", std::nullopt));
    drop_ended_attempt_files(state, record);
    return {};
  }
  bool video_resumable = job.kind == "video" && (job.status == kMediaJobPolling || job.status == kMediaJobDownloading ||
                                                 job.status == kMediaJobSubmitting);
  if (video_resumable) {
    std::string next = job.status == kMediaJobSubmitting ? std::string(kMediaJobQueued) : job.status;
    std::optional<int64_t> next_poll = attempt.next_poll_at;
    // A submission that already reached its provider is polled, never sent
    // again.
    if (job.status == kMediaJobSubmitting && attempt.provider_task_id) next = kMediaJobPolling;
    if (next == kMediaJobPolling) next_poll = now + 2500;
    ZARVO_TRY_STATUS(recover_media_job(db, record,
                                       {.status = next,
                                        .provider_task_id = attempt.provider_task_id,
                                        .provider_status_url = attempt.provider_status_url,
                                        .next_poll_at = next_poll,
                                        .response = attempt.response,
                                        .last_error = kRecoveredVideoLease,
                                        .release_lease = true}));
    Json payload = lease_facts;
    payload["reason"] = "lease_expired_recovered";
    payload["nextStatus"] = next;
    payload["providerTaskId"] = text_or_null(attempt.provider_task_id);
    ZARVO_TRY_STATUS(insert_media_job_event(db, job.job_id, attempt.attempt_id, "lease_recovered",
                                            "Recovered expired video runtime lease; task remains scheduled", payload));
    return {};
  }
  if (at_start && !submit_task_of(job.kind).empty()) {
    // A restart cut the task off: its work goes to the retry decision as
    // one failed try, never left leased until the lease runs out.
    ZARVO_TRY_STATUS(recover_media_job(db, record,
                                       {.status = job.status,
                                        .provider_task_id = attempt.provider_task_id,
                                        .provider_status_url = attempt.provider_status_url,
                                        .next_poll_at = attempt.next_poll_at,
                                        .response = attempt.response,
                                        .last_error = kInterruptedByRestart,
                                        .release_lease = true}));
    return retry_or_fail_media_task(state, job.job_id, submit_task_of(job.kind), kInterruptedByRestart, std::nullopt);
  }
  std::string message = job.kind + " stage lease expired";
  ZARVO_TRY_STATUS(fail_media_job(db, record, message, std::nullopt));
  Json payload = lease_facts;
  payload["reason"] = "lease_expired";
  ZARVO_TRY_STATUS(insert_media_job_event(db, job.job_id, attempt.attempt_id, kMediaJobFailed, message, payload));
  drop_ended_attempt_files(state, record);
  return {};
}

}  // namespace

Status recover_expired_media_leases(AppState& state, bool every_lease) {
  ZARVO_TRY_ASSIGN(auto db, open_media_jobs_db(state));
  int64_t now = now_millis();
  std::string sql =
      "SELECT j.job_id FROM media_jobs j JOIN media_job_attempts a ON a.job_id "
      "= j.job_id AND a.attempt_no = "
      "j.current_attempt_no WHERE COALESCE(a.lease_expires_at, 0) > 0 ";
  if (!every_lease) sql += "AND a.lease_expires_at <= ?1 ";
  sql +=
      "AND j.status IN ('submitting', 'polling', 'downloading', 'binding', "
      "'persisting', 'cancel_requested')";
  ZARVO_TRY_ASSIGN(auto ids, select_ids(*db, sql, every_lease ? std::nullopt : std::optional<int64_t>(now)));
  for (const auto& id : ids) {
    ZARVO_TRY_ASSIGN(auto record, load_media_job_row(*db, id));
    if (!record) continue;
    ZARVO_TRY_STATUS(recover_one(state, *db, *record, now, every_lease));
    emit_media_job_updated(state, id);
  }
  return {};
}

Status fail_timed_out_video_jobs(AppState& state) {
  ZARVO_TRY_ASSIGN(auto db, open_media_jobs_db(state));
  ZARVO_TRY_ASSIGN(auto ids, select_ids(*db,
                                        "SELECT j.job_id FROM media_jobs j JOIN media_job_attempts a "
                                        "ON a.job_id = "
                                        "j.job_id AND a.attempt_no = j.current_attempt_no WHERE "
                                        "j.kind = 'video' AND "
                                        "j.status IN ('queued', 'polling') AND a.lease_owner IS NULL "
                                        "ORDER BY j.created_at ASC, j.job_id ASC",
                                        std::nullopt));
  int64_t now = now_millis();
  for (const auto& id : ids) {
    ZARVO_TRY_ASSIGN(auto record, load_media_job_row(*db, id));
    // A job with a provider task ends too: a poll that never hears "ready"
    // is not retried for ever.
    if (!record || record->job.kind != "video") continue;
    const std::optional<std::string>& task_id = record->attempt.provider_task_id;
    auto started = parse_int_text(record->attempt.created_at);
    if (!started) started = parse_int_text(record->job.created_at);
    if (!started) continue;
    int64_t elapsed = now > *started ? now - *started : 0;
    if (elapsed <= kVideoTimeoutMs - 1) continue;
    const char* message = task_id ? kVideoTaskTimeoutMessage : kVideoTimeoutMessage;
    Json payload{{"error", message},
                 {"reason", "timeout"},
                 {"timeoutMs", kVideoTimeoutMs},
                 {"elapsedMs", elapsed},
                 {"providerTaskId", text_or_null(task_id)},
                 {"providerStatusUrl", text_or_null(record->attempt.provider_status_url)},
                 {"attemptNo", record->attempt.attempt_no}};
    ZARVO_TRY_STATUS(fail_media_job(*db, *record, message, payload));
    ZARVO_TRY_STATUS(insert_media_job_event(*db, id, record->attempt.attempt_id, kMediaJobFailed, message, payload));
    emit_media_job_updated(state, id);
  }
  return {};
}

int64_t media_retry_delay_ms(std::string_view task_kind, int64_t retries) {
  const RetryRule* rule = find_rule(task_kind);
  int64_t base = rule ? rule->base_delay_ms : 0;
  return base << std::min<int64_t>(std::max<int64_t>(retries, 0), 6);
}

Status retry_or_fail_media_task(AppState& state, std::string_view job_id, std::string_view task_kind,
                                std::string_view provider_error, const std::optional<Json>& provider_response,
                                ErrorKind kind) {
  // A task the program's end stopped leaves its job as it stands, leased:
  // the next start takes it back at once.
  if (state.media_work_stopping.load()) return {};
  // A provider's failure may quote the key it was sent: none is kept in clear.
  const std::string error = redact_credentials(provider_error);
  std::optional<Json> response = provider_response;
  if (response) redact_credentials_in(*response);
  if (fails_at_once(task_kind, error, kind)) return mark_media_job_failed(state, job_id, error, response);
  const RetryRule* rule = find_rule(task_kind);
  if (!rule) return mark_media_job_failed(state, job_id, error, response);
  {
    ZARVO_TRY_ASSIGN(auto db, open_media_jobs_db(state));
    ZARVO_TRY_ASSIGN(auto loaded, load_media_job_row(*db, job_id));
    if (!loaded) return {};
    const MediaJobRecord& record = *loaded;
    // A cancellation asked for meanwhile wins over the retry.
    if (record.job.status == kMediaJobCancelled) return {};
    if (record.job.status == kMediaJobCancelRequested) {
      db.reset();
      return mark_media_job_cancelled(state, job_id, "User requested cancellation");
    }
    // The count's statement ends before the write begins: a statement left
    // stepping keeps its read snapshot, and a snapshot another connection
    // wrote past since cannot become a write (SQLite answers "database is
    // locked" at once, without waiting), which left the job leased by a task
    // that had ended.
    auto counted = [&]() -> Result<int64_t> {
      ZARVO_TRY_ASSIGN(BorrowedStatement count_query_kept,
                       BorrowedStatement::borrow(*db,
                                                 "SELECT COUNT(*) AS count FROM media_job_events "
                                                 "WHERE attempt_id = ?1 AND event_type = ?2"));
      SqliteStatement& count_query = *count_query_kept;
      count_query.bind(1, record.attempt.attempt_id).bind(2, rule->event_type);
      ZARVO_TRY_STATUS(count_query.step());
      return count_query.integer("count");
    }();
    ZARVO_TRY_ASSIGN(int64_t count, std::move(counted));
    if (count < rule->limit || is_resumable_video_task(task_kind, record)) {
      ZARVO_TRY_STATUS(sqlite_in_transaction(*db, [&]() -> Status {
        // The delay counts from the retry's own record (its event's stamp),
        // not from before the wait for the file's write turn.
        const int64_t recorded_at = now_millis();
        const int64_t retry_at = recorded_at + media_retry_delay_ms(task_kind, count);
        ZARVO_TRY_STATUS(wait_media_job_retry(*db, record, rule->status, retry_at, error, response));
        return insert_media_job_event(*db, job_id, record.attempt.attempt_id, rule->event_type,
                                      "Retrying " + std::string(task_kind) + " after failure",
                                      Json{{"message", error},
                                           {"retryCount", count + 1},
                                           {"retryLimit", rule->limit},
                                           {"retryNotBeforeAt", retry_at}},
                                      recorded_at);
      }));
    } else {
      ZARVO_TRY_STATUS(dead_letter_media_job(*db, record, error, response));
      ZARVO_TRY_STATUS(
          insert_media_job_event(*db, job_id, record.attempt.attempt_id, kMediaJobDeadLettered, error, response));
    }
  }
  emit_media_job_updated(state, job_id);
  return {};
}

bool is_retryable_http_error(std::string_view text) {
  std::string lower = text_ascii_lower(text);
  for (std::string_view needle :
       {"error decoding response body", "http2", "http/2", "stream error", "connection closed", "unexpected eof"})
    if (lower.find(needle) != std::string::npos) return true;
  return false;
}

}  // namespace zarvo
