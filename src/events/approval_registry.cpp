// The approval registry's operations.
#include "events/approval_registry.h"

#include <algorithm>

#include "app_state/app_state.h"
#include "helpers/time_ids.h"

namespace zarvo {

namespace {

Guarded<ApprovalRegistry>* registry_of(AppState& state) {
  return state.approval_runtime ? &state.approval_runtime->registry : nullptr;
}

constexpr const char* kNoRuntime = "approval runtime not available";

template <class Fn>
auto with_registry(AppState& state, Fn&& fn) -> decltype(std::declval<Guarded<ApprovalRegistry>&>().with(fn)) {
  auto* registry = registry_of(state);
  if (!registry) return Error{kNoRuntime};
  return registry->with(std::forward<Fn>(fn));
}

std::vector<RuntimeApprovalRecord> sorted_newest_first(std::vector<RuntimeApprovalRecord> records) {
  std::stable_sort(records.begin(), records.end(),
                   [](const auto& a, const auto& b) { return a.updated_at > b.updated_at; });
  return records;
}

template <class Match>
std::optional<RuntimeApprovalRecord> resolve_first_matching(ApprovalRegistry& registry, bool confirmed, Match&& match) {
  for (const auto& [id, record] : registry.pending_approvals) {
    if (match(record)) {
      std::string approval_id = id;
      return resolve_approval_in_registry(registry, approval_id, confirmed);
    }
  }
  return std::nullopt;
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

Result<RuntimeApprovalRecord> register_runtime_approval(AppState& state, RuntimeApprovalRecord record) {
  return with_registry(state, [&](ApprovalRegistry& registry) {
    record.status = "pending";
    record.updated_at = now_millis();
    record.resolved_at.reset();
    record.confirmed.reset();
    auto it = registry.pending_approvals.find(record.approval_id);
    if (it != registry.pending_approvals.end()) record.created_at = it->second.created_at;
    registry.pending_approvals[record.approval_id] = record;
    return record;
  });
}

Result<std::optional<RuntimeApprovalRecord>> resolve_runtime_approval(AppState& state, const std::string& approval_id,
                                                                      bool confirmed) {
  return with_registry(state, [&](ApprovalRegistry& registry) {
    return resolve_approval_in_registry(registry, approval_id, confirmed);
  });
}

Result<std::optional<RuntimeApprovalRecord>> resolve_runtime_approval_by_call_id(AppState& state,
                                                                                 const std::string& call_id,
                                                                                 bool confirmed) {
  return with_registry(state, [&](ApprovalRegistry& registry) {
    return resolve_first_matching(registry, confirmed,
                                  [&](const RuntimeApprovalRecord& r) { return r.call_id && *r.call_id == call_id; });
  });
}

Result<std::optional<RuntimeApprovalRecord>> resolve_runtime_approval_by_source_key(AppState& state,
                                                                                    const std::string& source_key,
                                                                                    bool confirmed) {
  return with_registry(state, [&](ApprovalRegistry& registry) {
    return resolve_first_matching(registry, confirmed,
                                  [&](const RuntimeApprovalRecord& r) { return r.source_key == source_key; });
  });
}

Result<bool> is_approval_confirmed(AppState& state, const std::string& call_id) {
  return with_registry(state, [&](ApprovalRegistry& registry) {
    for (const auto& record : registry.recent_approvals)
      if (record.call_id && *record.call_id == call_id && record.confirmed == true) return true;
    return false;
  });
}

Result<RuntimeApprovalSnapshot> runtime_approval_snapshot(AppState& state) {
  return with_registry(state, [&](ApprovalRegistry& registry) { return approval_snapshot_from_registry(registry); });
}

Result<DecisionReceiver> wait_for_review_docket(AppState& state, const std::string& docket_id) {
  return with_registry(state, [&](ApprovalRegistry& registry) {
    auto [sender, receiver] = make_decision_channel();
    registry.docket_waiters[docket_id].push_back(std::move(sender));
    return std::move(receiver);
  });
}

Status notify_review_docket_waiters(AppState& state, const std::string& docket_id, const Json& decision) {
  auto done = with_registry(state, [&](ApprovalRegistry& registry) {
    auto it = registry.docket_waiters.find(docket_id);
    if (it == registry.docket_waiters.end()) return;
    std::vector<DecisionSender> waiters = std::move(it->second);
    registry.docket_waiters.erase(it);
    for (auto& waiter : waiters) waiter.send(decision);
  });
  if (!done.ok()) return std::move(done).take_error();
  return ok_status();
}

Status drop_review_docket_waiters(AppState& state, const std::string& docket_id) {
  auto done = with_registry(state, [&](ApprovalRegistry& registry) { registry.docket_waiters.erase(docket_id); });
  if (!done.ok()) return std::move(done).take_error();
  return ok_status();
}

Json runtime_approval_record_to_value(const RuntimeApprovalRecord& record) { return record_to_value(record); }

Json runtime_approval_snapshot_to_value(const RuntimeApprovalSnapshot& snapshot) { return record_to_value(snapshot); }

}  // namespace zarvo
