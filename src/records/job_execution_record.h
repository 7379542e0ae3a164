// TorvaneJobExecutionRecord: one run of a torvane job definition, from its
// enqueueing through leases, heartbeats and retries to its end.
//
// Every field defaults when absent (`{}` and `[]` are records); null is taken
// only by the optional fields. Times are decimal millisecond texts here, not
// integers. Every key is written, in declared order, unset optionals as null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/record.h"

namespace zarvo {

struct TorvaneJobExecutionRecord {
  std::string id;
  std::string definition_id;
  std::optional<std::string> run_id;
  std::string status;
  int64_t attempt_count = 0;
  int64_t attempt_no = 0;
  std::optional<std::string> worker_id;
  std::string worker_mode;
  std::optional<std::string> session_id;
  std::optional<std::string> runtime_task_id;
  std::optional<std::string> scheduled_for_at;
  std::optional<std::string> idempotency_key;
  std::optional<std::string> trigger;
  std::optional<std::string> started_at;
  std::optional<std::string> last_heartbeat_at;
  std::optional<int64_t> heartbeat_timeout_ms;
  std::optional<std::string> completed_at;
  std::optional<std::string> last_error;
  Json input_snapshot;
  std::optional<std::string> output_summary;
  std::vector<Json> artifacts;
  std::vector<Json> checkpoints;
  std::optional<std::string> retry_not_before_at;
  std::optional<std::string> retry_bucket;
  std::optional<std::string> cancel_requested_at;
  std::optional<std::string> cancel_reason;
  std::optional<std::string> dead_lettered_at;
  std::optional<std::string> archived_at;
  std::string created_at;
  std::string updated_at;

  bool operator==(const TorvaneJobExecutionRecord&) const = default;

  static constexpr std::string_view record_name = "TorvaneJobExecutionRecord";
  static constexpr bool record_defaults = true;
  template <class Self = TorvaneJobExecutionRecord>
  static constexpr auto record_fields() {
    using R = Self;
    return std::tuple{
        field("id", &R::id),
        field("definitionId", &R::definition_id),
        field("runId", &R::run_id),
        field("status", &R::status),
        field("attemptCount", &R::attempt_count),
        field("attemptNo", &R::attempt_no),
        field("workerId", &R::worker_id),
        field("workerMode", &R::worker_mode),
        field("sessionId", &R::session_id),
        field("runtimeTaskId", &R::runtime_task_id),
        field("scheduledForAt", &R::scheduled_for_at),
        field("idempotencyKey", &R::idempotency_key),
        field("trigger", &R::trigger),
        field("startedAt", &R::started_at),
        field("lastHeartbeatAt", &R::last_heartbeat_at),
        field("heartbeatTimeoutMs", &R::heartbeat_timeout_ms),
        field("completedAt", &R::completed_at),
        field("lastError", &R::last_error),
        field("inputSnapshot", &R::input_snapshot),
        field("outputSummary", &R::output_summary),
        field("artifacts", &R::artifacts),
        field("checkpoints", &R::checkpoints),
        field("retryNotBeforeAt", &R::retry_not_before_at),
        field("retryBucket", &R::retry_bucket),
        field("cancelRequestedAt", &R::cancel_requested_at),
        field("cancelReason", &R::cancel_reason),
        field("deadLetteredAt", &R::dead_lettered_at),
        field("archivedAt", &R::archived_at),
        field("createdAt", &R::created_at),
        field("updatedAt", &R::updated_at),
    };
  }
};

// Compiled once, in the .cpp beside this header.
extern template struct Codec<TorvaneJobExecutionRecord>;

}  // namespace zarvo
