#include "tools/app_cli/approval_request.h"

#include <algorithm>

#include "app_state/approval_access.h"
#include "app_state/store_access.h"
#include "records/collab_records.h"
#include "tools/app_cli/app_cli_result.h"
#include "tools/app_cli/workflow_channels.h"

namespace zarvo {

namespace {

constexpr int64_t kDefaultLimitMs = 1'800'000;

std::string call_id_of(const InteractiveToolContext& ctx) {
  if (ctx.tool_call_id) return *ctx.tool_call_id;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const int64_t ms = std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
  return "approval-call-" + std::to_string(ms);
}

void set_absent(Json& object, const char* key, Json value) {
  if (!object.contains(key)) object[key] = std::move(value);
}

bool has_collab_session(const AppState& state, const std::string& session_id) {
  auto found = with_store(state, [&](const AppStore& store) {
    const auto& sessions = store_list<CollabSessionRecord>(store);
    return std::any_of(sessions.begin(), sessions.end(),
                       [&](const CollabSessionRecord& s) { return s.id == session_id; });
  });
  return found.ok() && found.value();
}

// What a decision recorded before the waiter was in place told it: the
// docket as it stands and its latest decision. None while it is pending.
std::optional<Json> recorded_outcome(const AppState& state, const std::string& docket_id) {
  auto outcome = with_store(state, [&](const AppStore& store) -> std::optional<Json> {
    const auto& dockets = store_list<ReviewDocketRecord>(store);
    auto docket =
        std::find_if(dockets.begin(), dockets.end(), [&](const ReviewDocketRecord& d) { return d.id == docket_id; });
    if (docket == dockets.end() || docket->status == "pending") return std::nullopt;
    Json decision = nullptr;
    for (const ReviewDecisionRecord& d : store_list<ReviewDecisionRecord>(store))
      if (d.docket_id == docket_id) decision = record_to_value(d);
    return Json{{"confirmed", docket->status == "approved"},
                {"decision", decision},
                {"docket", record_to_value(*docket)},
                {"docketId", docket_id}};
  });
  return outcome.ok() ? outcome.value() : std::nullopt;
}

enum class ApprovalWait { Received, Closed, TimedOut, Cancelled };

// The decision within the limit, looking for a cancel of the calling turn
// between short waits.
ApprovalWait wait_within_turn(const InteractiveToolContext& ctx, DecisionReceiver& receiver,
                              std::chrono::milliseconds limit, Json& outcome) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    if (workflow_turn_cancelled(ctx)) return ApprovalWait::Cancelled;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= std::chrono::milliseconds(0)) return ApprovalWait::TimedOut;
    switch (receiver.wait_for(std::min(left, kTurnCancelPoll), outcome)) {
      case DecisionWait::Received: return ApprovalWait::Received;
      case DecisionWait::Closed: return ApprovalWait::Closed;
      case DecisionWait::TimedOut: break;
    }
  }
}

// A wait that ended without the user's decision: nothing waits for it now,
// and the docket stays for the user.
Result<Json> ended_undecided(const InteractiveToolContext& ctx, const std::string& id, const Json& docket,
                             const char* status, const char* message) {
  if (auto dropped = drop_review_docket_waiters(ctx.state, id); !dropped.ok()) return Error{dropped.error()};
  return Json{{"approvalId", id}, {"docket", docket}, {"message", message}, {"status", status}, {"success", false}};
}

}  // namespace

std::chrono::milliseconds approval_time_limit(const Json& payload) {
  int64_t limit = kDefaultLimitMs;
  if (payload.is_object())
    if (auto it = payload.find("timeoutMs"); it != payload.end() && it->is_number_integer()) {
      if (it->is_number_unsigned()) limit = static_cast<int64_t>(std::min<uint64_t>(it->get<uint64_t>(), 21'600'000));
      else if (it->get<int64_t>() >= 0) limit = it->get<int64_t>();
    }
  return std::chrono::milliseconds(std::clamp<int64_t>(limit, 1'000, 21'600'000));
}

Json approval_docket_request(const InteractiveToolContext& ctx, const Json& payload,
                             const std::function<bool(const std::string&)>& is_collab_session) {
  const std::string title = first_string_field(payload, {"title"}).value_or("需要人工审批");
  const std::string summary = first_string_field(payload, {"summary", "description"}).value_or(title);
  const std::string body = first_string_field(payload, {"body", "details"}).value_or(summary);
  const std::string call_id = call_id_of(ctx);
  Json request = payload.is_object() ? payload : Json::object();
  // The decision of an agent approval answers only the waiting call: the
  // payload never names another kind of docket for the decision to act on.
  request["sourceKind"] = "agent_approval";
  request["decisionType"] = "approve_reject";
  request["proposedAction"] = Json{{"callId", call_id}, {"kind", "agent_approval"}};
  set_absent(request, "sourceId", call_id);
  set_absent(request, "callId", call_id);
  // Docket creation takes a session id only of a collaboration session: the
  // payload's own when it names one, else the chat's when it is one.
  const std::optional<std::string> own = first_string_field(request, {"sessionId"});
  request.erase("sessionId");
  if (own && is_collab_session(*own)) request["sessionId"] = *own;
  else if (ctx.session_id && is_collab_session(*ctx.session_id)) request["sessionId"] = *ctx.session_id;
  request["title"] = title;
  request["summary"] = summary;
  request["body"] = body;
  set_absent(request, "priority", "normal");
  set_absent(request, "riskLevel", "medium");
  return request;
}

Result<Json> app_cli_request_approval(const InteractiveToolContext& ctx, const Json& payload) {
  bool wait = true;
  if (payload.is_object())
    if (auto it = payload.find("waitForDecision"); it != payload.end() && it->is_boolean()) wait = it->get<bool>();
  const auto limit = approval_time_limit(payload);
  auto collab = [&](const std::string& id) { return has_collab_session(ctx.state, id); };
  ZARVO_TRY_ASSIGN(Json docket, invoke_workflow_channel(ctx, "team-runtime:create-review-docket",
                                                        approval_docket_request(ctx, payload, collab)));
  if (!docket.is_object() || !docket.contains("id") || !docket["id"].is_string())
    return Error{"approval.request did not receive a docket id"};
  const std::string id = docket["id"];
  if (!wait) return Json{{"approvalId", id}, {"docket", docket}, {"status", "pending"}, {"success", true}};
  ZARVO_TRY_ASSIGN(DecisionReceiver receiver, wait_for_review_docket(ctx.state, id));
  // The docket was visible before the waiter was registered: a decision made
  // in between woke nobody, so the recorded state answers for it.
  if (std::optional<Json> decided = recorded_outcome(ctx.state, id)) {
    if (auto dropped = drop_review_docket_waiters(ctx.state, id); !dropped.ok()) return Error{dropped.error()};
    return Json{
        {"approvalId", id}, {"docket", docket}, {"outcome", *decided}, {"status", "resolved"}, {"success", true}};
  }
  Json outcome;
  switch (wait_within_turn(ctx, receiver, limit, outcome)) {
    case ApprovalWait::Received:
      return Json{
          {"approvalId", id}, {"docket", docket}, {"outcome", outcome}, {"status", "resolved"}, {"success", true}};
    case ApprovalWait::TimedOut:
      return ended_undecided(ctx, id, docket, "timeout", "approval.request timed out before the user made a decision");
    case ApprovalWait::Cancelled:
      return ended_undecided(ctx, id, docket, "cancelled", "approval.request ended with the cancelled turn");
    case ApprovalWait::Closed: break;
  }
  return Error{"approval.request waiter disconnected"};
}

Result<Json> app_cli_approval_domain(const InteractiveToolContext& ctx, const std::vector<std::string>& words,
                                     const Json& payload) {
  if (words.empty() || words[0] == "request") return app_cli_request_approval(ctx, payload);
  return Error{"unsupported approval action: " + words[0]};
}

}  // namespace zarvo
