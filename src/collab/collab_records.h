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
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &CollabSessionRecord::id),
        field("ownerSessionId", &CollabSessionRecord::owner_session_id),
        field("coordinatorMemberId", &CollabSessionRecord::coordinator_member_id),
        field("workspaceRoot", &CollabSessionRecord::workspace_root),
        field("title", &CollabSessionRecord::title),
        field("objective", &CollabSessionRecord::objective),
        field("status", &CollabSessionRecord::status),
        field("runtimeMode", &CollabSessionRecord::runtime_mode),
        field("source", &CollabSessionRecord::source),
        field("metadata", &CollabSessionRecord::metadata),
        field("createdAt", &CollabSessionRecord::created_at),
        field("updatedAt", &CollabSessionRecord::updated_at),
        field("completedAt", &CollabSessionRecord::completed_at),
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
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &CollabMemberRecord::id),
        field("sessionId", &CollabMemberRecord::session_id),
        field("displayName", &CollabMemberRecord::display_name),
        field("roleId", &CollabMemberRecord::role_id),
        field("sourceKind", &CollabMemberRecord::source_kind),
        field("backend", &CollabMemberRecord::backend),
        field("adapterKind", &CollabMemberRecord::adapter_kind),
        field("status", &CollabMemberRecord::status),
        field("currentTaskId", &CollabMemberRecord::current_task_id),
        field("conversationId", &CollabMemberRecord::conversation_id),
        field("runtimeId", &CollabMemberRecord::runtime_id),
        field("capabilities", &CollabMemberRecord::capabilities),
        field("allowedTools", &CollabMemberRecord::allowed_tools),
        field("desiredModelConfig", &CollabMemberRecord::desired_model_config),
        field("currentModelConfig", &CollabMemberRecord::current_model_config),
        field("progressIntervalMs", &CollabMemberRecord::progress_interval_ms),
        field("reportIntervalSeconds", &CollabMemberRecord::report_interval_seconds),
        field("lastSeenAt", &CollabMemberRecord::last_seen_at),
        field("lastReportAt", &CollabMemberRecord::last_report_at),
        field("lastActivityAt", &CollabMemberRecord::last_activity_at),
        field("lastError", &CollabMemberRecord::last_error),
        field("metadata", &CollabMemberRecord::metadata),
        field("createdAt", &CollabMemberRecord::created_at),
        field("updatedAt", &CollabMemberRecord::updated_at),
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
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &CollabTaskRecord::id),
        field("sessionId", &CollabTaskRecord::session_id),
        field("parentTaskId", &CollabTaskRecord::parent_task_id),
        field("source", &CollabTaskRecord::source),
        field("memberId", &CollabTaskRecord::member_id),
        field("assigneeAgentId", &CollabTaskRecord::assignee_agent_id),
        field("reviewerMemberId", &CollabTaskRecord::reviewer_member_id),
        field("title", &CollabTaskRecord::title),
        field("objective", &CollabTaskRecord::objective),
        field("description", &CollabTaskRecord::description),
        field("status", &CollabTaskRecord::status),
        field("priority", &CollabTaskRecord::priority),
        field("taskType", &CollabTaskRecord::task_type),
        field("dependsOnTaskIds", &CollabTaskRecord::depends_on_task_ids),
        field("blockedByTaskIds", &CollabTaskRecord::blocked_by_task_ids),
        field("blocksTaskIds", &CollabTaskRecord::blocks_task_ids),
        field("runtimeTaskId", &CollabTaskRecord::runtime_task_id),
        field("externalTaskRef", &CollabTaskRecord::external_task_ref),
        field("attempt", &CollabTaskRecord::attempt),
        field("maxAttempts", &CollabTaskRecord::max_attempts),
        field("leaseOwner", &CollabTaskRecord::lease_owner),
        field("leaseExpiresAt", &CollabTaskRecord::lease_expires_at),
        field("sessionResumeId", &CollabTaskRecord::session_resume_id),
        field("workDir", &CollabTaskRecord::work_dir),
        field("failureReason", &CollabTaskRecord::failure_reason),
        field("resultSummary", &CollabTaskRecord::result_summary),
        field("progressPercent", &CollabTaskRecord::progress_percent),
        field("artifacts", &CollabTaskRecord::artifacts),
        field("artifactIds", &CollabTaskRecord::artifact_ids),
        field("dueAt", &CollabTaskRecord::due_at),
        field("metadata", &CollabTaskRecord::metadata),
        field("createdAt", &CollabTaskRecord::created_at),
        field("updatedAt", &CollabTaskRecord::updated_at),
        field("startedAt", &CollabTaskRecord::started_at),
        field("completedAt", &CollabTaskRecord::completed_at),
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
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &CollabMailboxMessageRecord::id),
        field("sessionId", &CollabMailboxMessageRecord::session_id),
        field("fromMemberId", &CollabMailboxMessageRecord::from_member_id),
        field("toMemberId", &CollabMailboxMessageRecord::to_member_id),
        field("fromKind", &CollabMailboxMessageRecord::from_kind),
        field("taskId", &CollabMailboxMessageRecord::task_id),
        field("kind", &CollabMailboxMessageRecord::kind),
        field("messageType", &CollabMailboxMessageRecord::message_type),
        field("status", &CollabMailboxMessageRecord::status),
        field("subject", &CollabMailboxMessageRecord::subject),
        field("body", &CollabMailboxMessageRecord::body),
        field("attachmentRefs", &CollabMailboxMessageRecord::attachment_refs),
        field("payload", &CollabMailboxMessageRecord::payload),
        field("createdAt", &CollabMailboxMessageRecord::created_at),
        field("readAt", &CollabMailboxMessageRecord::read_at),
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
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &CollabProgressReportRecord::id),
        field("sessionId", &CollabProgressReportRecord::session_id),
        field("memberId", &CollabProgressReportRecord::member_id),
        field("taskId", &CollabProgressReportRecord::task_id),
        field("reportType", &CollabProgressReportRecord::report_type),
        field("status", &CollabProgressReportRecord::status),
        field("summary", &CollabProgressReportRecord::summary),
        field("nextAction", &CollabProgressReportRecord::next_action),
        field("nextSteps", &CollabProgressReportRecord::next_steps),
        field("progressPercent", &CollabProgressReportRecord::progress_percent),
        field("blockers", &CollabProgressReportRecord::blockers),
        field("artifacts", &CollabProgressReportRecord::artifacts),
        field("artifactIds", &CollabProgressReportRecord::artifact_ids),
        field("payload", &CollabProgressReportRecord::payload),
        field("createdAt", &CollabProgressReportRecord::created_at),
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
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &ReviewDocketRecord::id),
        field("sourceKind", &ReviewDocketRecord::source_kind),
        field("sourceId", &ReviewDocketRecord::source_id),
        field("sessionId", &ReviewDocketRecord::session_id),
        field("taskId", &ReviewDocketRecord::task_id),
        field("title", &ReviewDocketRecord::title),
        field("summary", &ReviewDocketRecord::summary),
        field("body", &ReviewDocketRecord::body),
        field("decisionType", &ReviewDocketRecord::decision_type),
        field("priority", &ReviewDocketRecord::priority),
        field("status", &ReviewDocketRecord::status),
        field("riskLevel", &ReviewDocketRecord::risk_level),
        field("proposedAction", &ReviewDocketRecord::proposed_action),
        field("evidenceRefs", &ReviewDocketRecord::evidence_refs),
        field("artifactRefs", &ReviewDocketRecord::artifact_refs),
        field("options", &ReviewDocketRecord::options),
        field("createdByAgentId", &ReviewDocketRecord::created_by_agent_id),
        field("assignedToUserId", &ReviewDocketRecord::assigned_to_user_id),
        field("expiresAt", &ReviewDocketRecord::expires_at),
        field("createdAt", &ReviewDocketRecord::created_at),
        field("updatedAt", &ReviewDocketRecord::updated_at),
        field("decidedAt", &ReviewDocketRecord::decided_at),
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
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &ReviewDecisionRecord::id),
        field("docketId", &ReviewDecisionRecord::docket_id),
        field("decision", &ReviewDecisionRecord::decision),
        field("comment", &ReviewDecisionRecord::comment),
        field("selectedOptionId", &ReviewDecisionRecord::selected_option_id),
        field("patch", &ReviewDecisionRecord::patch),
        field("decidedAt", &ReviewDecisionRecord::decided_at),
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
