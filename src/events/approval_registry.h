// The approval registry: the in-memory book of actions that wait for the
// user's yes or no (tool confirmations, MCP tool calls, runtime queries,
// review dockets), the latest 50 resolutions, and the waiters of review-docket
// decisions. It lives in the AppState behind its own lock and is never saved;
// the operations that find it in the state are app_state/approval_access.h.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/lock.h"
#include "events/decision_channel.h"
#include "events/runtime_payloads.h"

namespace zarvo {

inline constexpr size_t kRecentApprovalLimit = 50;

// Only in memory and in the JSON sent to the front end; every key is always
// written, an absent value as null.
struct RuntimeApprovalRecord {
  std::string approval_id;
  std::string source_kind;
  std::string source_key;
  std::optional<std::string> session_id;
  std::optional<std::string> task_id;
  std::optional<std::string> runtime_id;
  std::optional<std::string> call_id;
  std::string name;
  std::string status;
  RuntimeApprovalDetails details;
  std::optional<Json> metadata;
  int64_t created_at = 0;
  int64_t updated_at = 0;
  std::optional<int64_t> resolved_at;
  std::optional<bool> confirmed;

  static constexpr std::string_view record_name = "RuntimeApprovalRecord";
  static constexpr auto record_fields() {
    return std::tuple{
        field("approvalId", &RuntimeApprovalRecord::approval_id),
        field("sourceKind", &RuntimeApprovalRecord::source_kind),
        field("sourceKey", &RuntimeApprovalRecord::source_key),
        field("sessionId", &RuntimeApprovalRecord::session_id),
        field("taskId", &RuntimeApprovalRecord::task_id),
        field("runtimeId", &RuntimeApprovalRecord::runtime_id),
        field("callId", &RuntimeApprovalRecord::call_id),
        field("name", &RuntimeApprovalRecord::name),
        field("status", &RuntimeApprovalRecord::status),
        field("details", &RuntimeApprovalRecord::details),
        field("metadata", &RuntimeApprovalRecord::metadata),
        field("createdAt", &RuntimeApprovalRecord::created_at),
        field("updatedAt", &RuntimeApprovalRecord::updated_at),
        field("resolvedAt", &RuntimeApprovalRecord::resolved_at),
        field("confirmed", &RuntimeApprovalRecord::confirmed),
    };
  }
};

struct RuntimeApprovalSnapshot {
  int64_t pending_count = 0;
  int64_t resolved_count = 0;
  std::vector<RuntimeApprovalRecord> pending;
  std::vector<RuntimeApprovalRecord> recent;

  static constexpr std::string_view record_name = "RuntimeApprovalSnapshot";
  static constexpr auto record_fields() {
    return std::tuple{
        field("pendingCount", &RuntimeApprovalSnapshot::pending_count),
        field("resolvedCount", &RuntimeApprovalSnapshot::resolved_count),
        field("pending", &RuntimeApprovalSnapshot::pending),
        field("recent", &RuntimeApprovalSnapshot::recent),
    };
  }
};

// The three members guarded together.
struct ApprovalRegistry {
  std::unordered_map<std::string, RuntimeApprovalRecord> pending_approvals;
  // Latest resolution first, at most kRecentApprovalLimit entries.
  std::deque<RuntimeApprovalRecord> recent_approvals;
  std::unordered_map<std::string, std::vector<DecisionSender>> docket_waiters;
};

struct ApprovalRuntime {
  Guarded<ApprovalRegistry> registry{broken_lock_text("approval runtime")};
};

std::shared_ptr<ApprovalRuntime> make_approval_runtime();

// Record builders (no lock).
RuntimeApprovalRecord new_runtime_approval(std::string approval_id, std::string source_kind, std::string source_key,
                                           std::string name, RuntimeApprovalDetails details);
// Sets all four references at once; an absent argument clears that one.
RuntimeApprovalRecord runtime_approval_with_refs(RuntimeApprovalRecord record, std::optional<std::string> session_id,
                                                 std::optional<std::string> task_id,
                                                 std::optional<std::string> runtime_id,
                                                 std::optional<std::string> call_id);
RuntimeApprovalRecord runtime_approval_with_metadata(RuntimeApprovalRecord record, std::optional<Json> metadata);

// Inner steps, called with the lock held.
std::optional<RuntimeApprovalRecord> resolve_approval_in_registry(ApprovalRegistry& registry,
                                                                  const std::string& approval_id, bool confirmed);
RuntimeApprovalSnapshot approval_snapshot_from_registry(const ApprovalRegistry& registry);

Json runtime_approval_record_to_value(const RuntimeApprovalRecord& record);
Json runtime_approval_snapshot_to_value(const RuntimeApprovalSnapshot& snapshot);

}  // namespace zarvo
