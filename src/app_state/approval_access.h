// The approval registry's operations on the application state: each finds
// the registry the state holds (approval_runtime) and works on it under its
// lock. The registry itself, its records and the steps taken with the lock
// held are events/approval_registry.h.
#pragma once

#include <optional>
#include <string>

#include "core/result.h"
#include "events/approval_registry.h"

namespace zarvo {

struct AppState;

// Registry operations; each holds the registry lock for its whole run and
// fails only with "approval runtime lock 已损坏".
Result<RuntimeApprovalRecord> register_runtime_approval(AppState& state, RuntimeApprovalRecord record);
Result<std::optional<RuntimeApprovalRecord>> resolve_runtime_approval(AppState& state, const std::string& approval_id,
                                                                      bool confirmed);
Result<std::optional<RuntimeApprovalRecord>> resolve_runtime_approval_by_call_id(AppState& state,
                                                                                 const std::string& call_id,
                                                                                 bool confirmed);
Result<std::optional<RuntimeApprovalRecord>> resolve_runtime_approval_by_source_key(AppState& state,
                                                                                    const std::string& source_key,
                                                                                    bool confirmed);
// A tool confirmation's answer: the pending approval whose call id, else whose
// approval id, is `id`. An approval that mirrors a review docket is never
// resolved this way (only the docket's own decision resolves it), so each of
// the two is none then.
struct ToolConfirmationResolution {
  std::optional<RuntimeApprovalRecord> by_call_id;
  std::optional<RuntimeApprovalRecord> by_approval_id;
};
Result<ToolConfirmationResolution> resolve_tool_confirmation_approvals(AppState& state, const std::string& id,
                                                                       bool confirmed);
inline constexpr std::string_view kReviewDocketApprovalSource = "review_docket";
Result<bool> is_approval_confirmed(AppState& state, const std::string& call_id);
Result<RuntimeApprovalSnapshot> runtime_approval_snapshot(AppState& state);
// The caller waits on the receiver outside the lock, with its own limit.
Result<DecisionReceiver> wait_for_review_docket(AppState& state, const std::string& docket_id);
Status notify_review_docket_waiters(AppState& state, const std::string& docket_id, const Json& decision);
Status drop_review_docket_waiters(AppState& state, const std::string& docket_id);

// What a person's answer to an approval hands on to the work waiting for it
// (a runtime query held for its confirmation). Start-up installs the
// handler; until then, and in tests that install none, an answer reaches
// only the registry. Called outside the registry lock.
using ResolvedApprovalHandler = void (*)(AppState& state, const RuntimeApprovalRecord& record);
void install_resolved_approval_handler(ResolvedApprovalHandler handler);
void hand_on_resolved_approval(AppState& state, const RuntimeApprovalRecord& record);

}  // namespace zarvo
