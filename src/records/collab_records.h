// The collaboration records the store keeps: team sessions, members, tasks,
// mailbox messages, progress reports, review dockets and decisions.
//
// Every field defaults when its key is absent (`{}` and `[]` are records);
// keys are camelCase only. A plain integer refuses null, an optional one reads
// null as unset. Times are integer milliseconds since the Unix epoch. Every
// key is written, in declared order, unset optionals as null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/record.h"

namespace zarvo {

struct CollabSessionRecord {
  std::string id;
  std::optional<std::string> owner_session_id;
  std::optional<std::string> coordinator_member_id;
  std::optional<std::string> workspace_root;
  std::string title;
  std::string objective;
  std::string status;
  std::string runtime_mode;
  std::string source;
  Json metadata;
  int64_t created_at = 0;
  int64_t updated_at = 0;
  std::optional<int64_t> completed_at;

  bool operator==(const CollabSessionRecord&) const = default;

  static constexpr std::string_view record_name = "CollabSessionRecord";
  static constexpr bool record_defaults = true;
  template <class Self = CollabSessionRecord>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),
        field("ownerSessionId", &Self::owner_session_id),
        field("coordinatorMemberId", &Self::coordinator_member_id),
        field("workspaceRoot", &Self::workspace_root),
        field("title", &Self::title),
        field("objective", &Self::objective),
        field("status", &Self::status),
        field("runtimeMode", &Self::runtime_mode),
        field("source", &Self::source),
        field("metadata", &Self::metadata),
        field("createdAt", &Self::created_at),
        field("updatedAt", &Self::updated_at),
        field("completedAt", &Self::completed_at),
    };
  }
};

struct CollabMemberRecord {
  std::string id;
  std::string session_id;
  std::string display_name;
  std::string role_id;
  std::string source_kind;
  std::string backend;
  std::string adapter_kind;
  std::string status;
  std::optional<std::string> current_task_id;
  std::optional<std::string> conversation_id;
  std::optional<std::string> runtime_id;
  std::vector<std::string> capabilities;
  std::vector<std::string> allowed_tools;
  Json desired_model_config;
  Json current_model_config;
  int64_t progress_interval_ms = 0;
  int64_t report_interval_seconds = 0;
  std::optional<int64_t> last_seen_at;
  std::optional<int64_t> last_report_at;
  std::optional<int64_t> last_activity_at;
  std::optional<std::string> last_error;
  Json metadata;
  int64_t created_at = 0;
  int64_t updated_at = 0;

  bool operator==(const CollabMemberRecord&) const = default;

  static constexpr std::string_view record_name = "CollabMemberRecord";
  static constexpr bool record_defaults = true;
  template <class Self = CollabMemberRecord>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),
        field("sessionId", &Self::session_id),
        field("displayName", &Self::display_name),
        field("roleId", &Self::role_id),
        field("sourceKind", &Self::source_kind),
        field("backend", &Self::backend),
        field("adapterKind", &Self::adapter_kind),
        field("status", &Self::status),
        field("currentTaskId", &Self::current_task_id),
        field("conversationId", &Self::conversation_id),
        field("runtimeId", &Self::runtime_id),
        field("capabilities", &Self::capabilities),
        field("allowedTools", &Self::allowed_tools),
        field("desiredModelConfig", &Self::desired_model_config),
        field("currentModelConfig", &Self::current_model_config),
        field("progressIntervalMs", &Self::progress_interval_ms),
        field("reportIntervalSeconds", &Self::report_interval_seconds),
        field("lastSeenAt", &Self::last_seen_at),
        field("lastReportAt", &Self::last_report_at),
        field("lastActivityAt", &Self::last_activity_at),
        field("lastError", &Self::last_error),
        field("metadata", &Self::metadata),
        field("createdAt", &Self::created_at),
        field("updatedAt", &Self::updated_at),
    };
  }
};

struct CollabTaskRecord {
  std::string id;
  std::string session_id;
  std::optional<std::string> parent_task_id;
  std::string source;
  std::optional<std::string> member_id;
  std::optional<std::string> assignee_agent_id;
  std::optional<std::string> reviewer_member_id;
  std::string title;
  std::string objective;
  std::string description;
  std::string status;
  int64_t priority = 0;
  std::string task_type;
  std::vector<std::string> depends_on_task_ids;
  std::vector<std::string> blocked_by_task_ids;
  std::vector<std::string> blocks_task_ids;
  std::optional<std::string> runtime_task_id;
  std::optional<std::string> external_task_ref;
  int64_t attempt = 0;
  int64_t max_attempts = 0;
  std::optional<std::string> lease_owner;
  std::optional<int64_t> lease_expires_at;
  std::optional<std::string> session_resume_id;
  std::optional<std::string> work_dir;
  std::optional<std::string> failure_reason;
  std::optional<std::string> result_summary;
  std::optional<int64_t> progress_percent;
  std::vector<Json> artifacts;
  std::vector<std::string> artifact_ids;
  std::optional<int64_t> due_at;
  Json metadata;
  int64_t created_at = 0;
  int64_t updated_at = 0;
  std::optional<int64_t> started_at;
  std::optional<int64_t> completed_at;

  bool operator==(const CollabTaskRecord&) const = default;

  static constexpr std::string_view record_name = "CollabTaskRecord";
  static constexpr bool record_defaults = true;
  template <class Self = CollabTaskRecord>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),
        field("sessionId", &Self::session_id),
        field("parentTaskId", &Self::parent_task_id),
        field("source", &Self::source),
        field("memberId", &Self::member_id),
        field("assigneeAgentId", &Self::assignee_agent_id),
        field("reviewerMemberId", &Self::reviewer_member_id),
        field("title", &Self::title),
        field("objective", &Self::objective),
        field("description", &Self::description),
        field("status", &Self::status),
        field("priority", &Self::priority),
        field("taskType", &Self::task_type),
        field("dependsOnTaskIds", &Self::depends_on_task_ids),
        field("blockedByTaskIds", &Self::blocked_by_task_ids),
        field("blocksTaskIds", &Self::blocks_task_ids),
        field("runtimeTaskId", &Self::runtime_task_id),
        field("externalTaskRef", &Self::external_task_ref),
        field("attempt", &Self::attempt),
        field("maxAttempts", &Self::max_attempts),
        field("leaseOwner", &Self::lease_owner),
        field("leaseExpiresAt", &Self::lease_expires_at),
        field("sessionResumeId", &Self::session_resume_id),
        field("workDir", &Self::work_dir),
        field("failureReason", &Self::failure_reason),
        field("resultSummary", &Self::result_summary),
        field("progressPercent", &Self::progress_percent),
        field("artifacts", &Self::artifacts),
        field("artifactIds", &Self::artifact_ids),
        field("dueAt", &Self::due_at),
        field("metadata", &Self::metadata),
        field("createdAt", &Self::created_at),
        field("updatedAt", &Self::updated_at),
        field("startedAt", &Self::started_at),
        field("completedAt", &Self::completed_at),
    };
  }
};

struct CollabMailboxMessageRecord {
  std::string id;
  std::string session_id;
  std::optional<std::string> from_member_id;
  std::optional<std::string> to_member_id;
  std::string from_kind;
  std::optional<std::string> task_id;
  std::string kind;
  std::string message_type;
  std::string status;
  std::optional<std::string> subject;
  std::string body;
  std::vector<std::string> attachment_refs;
  Json payload;
  int64_t created_at = 0;
  std::optional<int64_t> read_at;

  bool operator==(const CollabMailboxMessageRecord&) const = default;

  static constexpr std::string_view record_name = "CollabMailboxMessageRecord";
  static constexpr bool record_defaults = true;
  template <class Self = CollabMailboxMessageRecord>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),
        field("sessionId", &Self::session_id),
        field("fromMemberId", &Self::from_member_id),
        field("toMemberId", &Self::to_member_id),
        field("fromKind", &Self::from_kind),
        field("taskId", &Self::task_id),
        field("kind", &Self::kind),
        field("messageType", &Self::message_type),
        field("status", &Self::status),
        field("subject", &Self::subject),
        field("body", &Self::body),
        field("attachmentRefs", &Self::attachment_refs),
        field("payload", &Self::payload),
        field("createdAt", &Self::created_at),
        field("readAt", &Self::read_at),
    };
  }
};

struct CollabProgressReportRecord {
  std::string id;
  std::string session_id;
  std::string member_id;
  std::optional<std::string> task_id;
  std::string report_type;
  std::string status;
  std::string summary;
  std::optional<std::string> next_action;
  std::vector<std::string> next_steps;
  std::optional<int64_t> progress_percent;
  std::vector<std::string> blockers;
  std::vector<Json> artifacts;
  std::vector<std::string> artifact_ids;
  Json payload;
  int64_t created_at = 0;

  bool operator==(const CollabProgressReportRecord&) const = default;

  static constexpr std::string_view record_name = "CollabProgressReportRecord";
  static constexpr bool record_defaults = true;
  template <class Self = CollabProgressReportRecord>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),
        field("sessionId", &Self::session_id),
        field("memberId", &Self::member_id),
        field("taskId", &Self::task_id),
        field("reportType", &Self::report_type),
        field("status", &Self::status),
        field("summary", &Self::summary),
        field("nextAction", &Self::next_action),
        field("nextSteps", &Self::next_steps),
        field("progressPercent", &Self::progress_percent),
        field("blockers", &Self::blockers),
        field("artifacts", &Self::artifacts),
        field("artifactIds", &Self::artifact_ids),
        field("payload", &Self::payload),
        field("createdAt", &Self::created_at),
    };
  }
};

struct ReviewDocketRecord {
  std::string id;
  std::string source_kind;
  std::optional<std::string> source_id;
  std::optional<std::string> session_id;
  std::optional<std::string> task_id;
  std::string title;
  std::string summary;
  std::string body;
  std::string decision_type;
  std::string priority;
  std::string status;
  std::string risk_level;
  Json proposed_action;
  std::vector<Json> evidence_refs;
  std::vector<std::string> artifact_refs;
  std::vector<Json> options;
  std::optional<std::string> created_by_agent_id;
  std::optional<std::string> assigned_to_user_id;
  std::optional<int64_t> expires_at;
  int64_t created_at = 0;
  int64_t updated_at = 0;
  std::optional<int64_t> decided_at;

  bool operator==(const ReviewDocketRecord&) const = default;

  static constexpr std::string_view record_name = "ReviewDocketRecord";
  static constexpr bool record_defaults = true;
  template <class Self = ReviewDocketRecord>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),
        field("sourceKind", &Self::source_kind),
        field("sourceId", &Self::source_id),
        field("sessionId", &Self::session_id),
        field("taskId", &Self::task_id),
        field("title", &Self::title),
        field("summary", &Self::summary),
        field("body", &Self::body),
        field("decisionType", &Self::decision_type),
        field("priority", &Self::priority),
        field("status", &Self::status),
        field("riskLevel", &Self::risk_level),
        field("proposedAction", &Self::proposed_action),
        field("evidenceRefs", &Self::evidence_refs),
        field("artifactRefs", &Self::artifact_refs),
        field("options", &Self::options),
        field("createdByAgentId", &Self::created_by_agent_id),
        field("assignedToUserId", &Self::assigned_to_user_id),
        field("expiresAt", &Self::expires_at),
        field("createdAt", &Self::created_at),
        field("updatedAt", &Self::updated_at),
        field("decidedAt", &Self::decided_at),
    };
  }
};

struct ReviewDecisionRecord {
  std::string id;
  std::string docket_id;
  std::string decision;
  std::optional<std::string> comment;
  std::optional<std::string> selected_option_id;
  Json patch;
  int64_t decided_at = 0;

  bool operator==(const ReviewDecisionRecord&) const = default;

  static constexpr std::string_view record_name = "ReviewDecisionRecord";
  static constexpr bool record_defaults = true;
  template <class Self = ReviewDecisionRecord>
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &Self::id),
        field("docketId", &Self::docket_id),
        field("decision", &Self::decision),
        field("comment", &Self::comment),
        field("selectedOptionId", &Self::selected_option_id),
        field("patch", &Self::patch),
        field("decidedAt", &Self::decided_at),
    };
  }
};

// Compiled once, in the .cpp beside this header.
extern template struct Codec<CollabSessionRecord>;
extern template struct Codec<CollabMemberRecord>;
extern template struct Codec<CollabTaskRecord>;
extern template struct Codec<CollabMailboxMessageRecord>;
extern template struct Codec<CollabProgressReportRecord>;
extern template struct Codec<ReviewDocketRecord>;
extern template struct Codec<ReviewDecisionRecord>;

}  // namespace zarvo
