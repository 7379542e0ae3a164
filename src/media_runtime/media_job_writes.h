// The shared writes on a job and its current attempt (status, result, final
// state, events, artifacts), the job's front-end view and the two events of
// the media runtime: "generation:job-updated" (the whole view, or null for a
// vanished job) and "generation:job-log" (one line of a running job).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"
#include "media_runtime/media_job_db.h"
#include "media_runtime/media_job_records.h"

namespace zarvo {

struct MediaJobStatusChange {
  std::string status;
  std::optional<std::string> provider_task_id;
  std::optional<std::string> provider_status_url;
  std::optional<int64_t> next_poll_at;
  std::optional<Json> response;
  std::optional<std::string> last_error;
  bool release_lease = false;
};

// The job's status and its current attempt's status, provider fields, poll
// time, response and error (the rules of each field: see the .cpp).
Status set_media_job_status(SqliteConnection& db, const MediaJobRecord& record, const MediaJobStatusChange& change);
Status set_media_job_result(SqliteConnection& db, std::string_view job_id, const Json& result, bool mark_completed);
// Puts the job and its attempt into a final state ("failed", "cancelled",
// "dead_lettered"), lease, poll and retry times cleared. These two write what
// they are given; the runtime moves a job through
// `media_runtime/media_job_transitions.h`, which asks the transition table
// first.
Status finish_media_job_attempt(SqliteConnection& db, const MediaJobRecord& record, std::string_view status,
                                std::string_view message, const std::optional<Json>& result);
// Removes what an earlier run of a sequence job left: its artifacts of the
// two kinds (files and rows) and its work folder `work_folder` / job id in
// the media runtime folder.
Status clear_sequence_artifacts(AppState& state, const std::string& job_id, std::string_view whole_kind,
                                std::string_view segment_kind, std::string_view work_folder);
// The event is stamped `at` (Unix ms), or now.
Status insert_media_job_event(SqliteConnection& db, std::string_view job_id,
                              const std::optional<std::string>& attempt_id, std::string_view event_type,
                              std::string_view message, const std::optional<Json>& payload,
                              std::optional<int64_t> at = std::nullopt);
struct MediaJobArtifactInput {
  std::string kind;
  std::optional<std::string> relative_path;
  std::optional<std::string> absolute_path;
  std::optional<std::string> mime_type;
  std::optional<std::string> preview_url;
  std::optional<Json> metadata;
};
Status insert_media_job_artifact(SqliteConnection& db, std::string_view job_id, const MediaJobArtifactInput& artifact);

// One artifact as the front end sees it (`metadata` only when the row has it).
Json media_job_artifact_view(const MediaJobArtifactRow& row);
// The job's view: fields, `attempt`, `artifacts`, the 12 newest `recentEvents`;
// null when no job has the id.
Result<Json> load_media_job_view(SqliteConnection& db, std::string_view job_id);

// Sends "generation:job-updated" with the job's view; failures send nothing.
void emit_media_job_updated(const AppState& state, std::string_view job_id);
void emit_media_job_log(std::string_view job_id, std::string_view message, const std::optional<Json>& payload);

}  // namespace zarvo
