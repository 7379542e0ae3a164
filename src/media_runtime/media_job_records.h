// The rows of the media job database as the media runtime reads them: a job,
// its attempts, its artifacts and its events, and a job joined with its
// current attempt (what the loaders give and the writers take).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/json_write.h"

namespace zarvo {

struct MediaJobRow {
  std::string job_id;
  std::string kind;
  std::string source;
  std::string queue_mode;
  std::string priority;
  std::string status;
  std::string provider_key;
  std::optional<std::string> provider_model;
  // The stored request; null when its text is not JSON.
  Json request;
  std::optional<Json> result;
  std::optional<std::string> project_id;
  std::optional<std::string> manuscript_path;
  std::optional<std::string> video_project_path;
  std::optional<std::string> owner_session_id;
  int64_t current_attempt_no = 1;
  std::optional<std::string> cancel_reason;
  std::optional<std::string> archived_at;
  std::optional<std::string> archive_reason;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> completed_at;
};

struct MediaJobAttemptRow {
  std::string attempt_id;
  std::string job_id;
  int64_t attempt_no = 1;
  std::string status;
  std::optional<std::string> provider_task_id;
  std::optional<std::string> provider_status_url;
  std::string idempotency_key;
  std::optional<std::string> lease_owner;
  std::optional<int64_t> lease_expires_at;
  std::optional<int64_t> next_poll_at;
  std::optional<int64_t> retry_not_before_at;
  std::optional<std::string> last_error;
  std::optional<Json> response;
  std::string created_at;
  std::string updated_at;
};

struct MediaJobArtifactRow {
  std::string artifact_id;
  std::string job_id;
  std::string kind;
  std::optional<std::string> relative_path;
  std::optional<std::string> absolute_path;
  std::optional<std::string> mime_type;
  std::optional<std::string> preview_url;
  std::optional<Json> metadata;
  std::string created_at;
};

struct MediaJobEventRow {
  std::string event_type;
  std::string message;
  std::optional<Json> payload;
  std::string created_at;
};

// A job with the attempt its `current_attempt_no` names.
struct MediaJobRecord {
  MediaJobRow job;
  MediaJobAttemptRow attempt;
};

}  // namespace zarvo
