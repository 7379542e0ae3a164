// The approval registry's operations on the application state.
#include "app_state/approval_access.h"

#include <atomic>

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

Result<ToolConfirmationResolution> resolve_tool_confirmation_approvals(AppState& state, const std::string& id,
                                                                       bool confirmed) {
  return with_registry(state, [&](ApprovalRegistry& registry) {
    auto answerable = [](const RuntimeApprovalRecord& r) { return r.source_kind != kReviewDocketApprovalSource; };
    ToolConfirmationResolution out;
    out.by_call_id = resolve_first_matching(registry, confirmed, [&](const RuntimeApprovalRecord& r) {
      return answerable(r) && r.call_id && *r.call_id == id;
    });
    out.by_approval_id = resolve_first_matching(registry, confirmed, [&](const RuntimeApprovalRecord& r) {
      return answerable(r) && r.approval_id == id;
    });
    return out;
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

namespace {

std::atomic<ResolvedApprovalHandler>& resolved_approval_handler() {
  static std::atomic<ResolvedApprovalHandler> handler{nullptr};
  return handler;
}

}  // namespace

void install_resolved_approval_handler(ResolvedApprovalHandler handler) { resolved_approval_handler().store(handler); }

void hand_on_resolved_approval(AppState& state, const RuntimeApprovalRecord& record) {
  if (ResolvedApprovalHandler handler = resolved_approval_handler().load()) handler(state, record);
}

}  // namespace zarvo
