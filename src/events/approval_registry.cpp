// The approval registry's records and the steps taken with its lock held.
#include "events/approval_registry.h"

#include <algorithm>

#include "helpers/time_ids.h"

namespace zarvo {

namespace {

std::vector<RuntimeApprovalRecord> sorted_newest_first(std::vector<RuntimeApprovalRecord> records) {
  std::stable_sort(records.begin(), records.end(),
                   [](const auto& a, const auto& b) { return a.updated_at > b.updated_at; });
  return records;
}

}  // namespace

std::shared_ptr<ApprovalRuntime> make_approval_runtime() { return std::make_shared<ApprovalRuntime>(); }

RuntimeApprovalRecord new_runtime_approval(std::string approval_id, std::string source_kind, std::string source_key,
                                           std::string name, RuntimeApprovalDetails details) {
  RuntimeApprovalRecord record;
  record.approval_id = std::move(approval_id);
  record.source_kind = std::move(source_kind);
  record.source_key = std::move(source_key);
  record.name = std::move(name);
  record.status = "pending";
  record.details = std::move(details);
  record.created_at = now_millis();
  record.updated_at = record.created_at;
  return record;
}

RuntimeApprovalRecord runtime_approval_with_refs(RuntimeApprovalRecord record, std::optional<std::string> session_id,
                                                 std::optional<std::string> task_id,
                                                 std::optional<std::string> runtime_id,
                                                 std::optional<std::string> call_id) {
  record.session_id = std::move(session_id);
  record.task_id = std::move(task_id);
  record.runtime_id = std::move(runtime_id);
  record.call_id = std::move(call_id);
  return record;
}

RuntimeApprovalRecord runtime_approval_with_metadata(RuntimeApprovalRecord record, std::optional<Json> metadata) {
  record.metadata = std::move(metadata);
  return record;
}

std::optional<RuntimeApprovalRecord> resolve_approval_in_registry(ApprovalRegistry& registry,
                                                                  const std::string& approval_id, bool confirmed) {
  auto it = registry.pending_approvals.find(approval_id);
  if (it == registry.pending_approvals.end()) return std::nullopt;
  RuntimeApprovalRecord record = std::move(it->second);
  registry.pending_approvals.erase(it);
  record.status = confirmed ? "confirmed" : "rejected";
  record.confirmed = confirmed;
  record.updated_at = now_millis();
  record.resolved_at = record.updated_at;
  registry.recent_approvals.push_front(record);
  while (registry.recent_approvals.size() > kRecentApprovalLimit) registry.recent_approvals.pop_back();
  return record;
}

RuntimeApprovalSnapshot approval_snapshot_from_registry(const ApprovalRegistry& registry) {
  std::vector<RuntimeApprovalRecord> pending;
  pending.reserve(registry.pending_approvals.size());
  for (const auto& [id, record] : registry.pending_approvals) pending.push_back(record);
  RuntimeApprovalSnapshot snapshot;
  snapshot.pending = sorted_newest_first(std::move(pending));
  snapshot.recent = sorted_newest_first({registry.recent_approvals.begin(), registry.recent_approvals.end()});
  snapshot.pending_count = static_cast<int64_t>(snapshot.pending.size());
  snapshot.resolved_count = static_cast<int64_t>(snapshot.recent.size());
  return snapshot;
}

Json runtime_approval_record_to_value(const RuntimeApprovalRecord& record) { return record_to_value(record); }

Json runtime_approval_snapshot_to_value(const RuntimeApprovalSnapshot& snapshot) { return record_to_value(snapshot); }

}  // namespace zarvo
