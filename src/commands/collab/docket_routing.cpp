#include "commands/collab/docket_routing.h"

#include "commands/channel_table.h"
#include "commands/family_routers.h"
#include "commands/torvane_task_control/task_confirm.h"

namespace zarvo {
namespace {

std::optional<std::string> action_text(const Json& action, const char* key) {
  if (!action.is_object()) return std::nullopt;
  auto it = action.find(key);
  if (it != action.end() && it->is_string()) return it->get<std::string>();
  return std::nullopt;
}

Json action_result(const DocketRoute& route, const char* status, std::optional<std::string> message) {
  return Json{{"kind", route.kind}, {"status", status}, {"message", message ? Json(*message) : Json()}};
}

bool is_cli_scope(std::string_view scope) { return scope == "once" || scope == "session" || scope == "always"; }

}  // namespace

ChannelOutcome route_cli_escalation_channel(AppState& state, std::string_view channel, const Json& payload) {
  return route_family(kCliRuntimeFamily, state, channel, payload);
}

std::string_view proposed_action_kind(const Json& proposed_action) {
  if (!proposed_action.is_object()) return "none";
  auto it = proposed_action.find("kind");
  if (it == proposed_action.end() || !it->is_string()) return "none";
  return it->get_ref<const std::string&>();
}

Result<DocketRoute> plan_docket_route(const ReviewDocketRecord& docket, const std::string& decision,
                                      const std::optional<std::string>& selected_option_id,
                                      const std::optional<std::string>& comment) {
  DocketRoute route;
  route.kind = std::string(proposed_action_kind(docket.proposed_action));
  route.decision = decision;
  route.comment = comment;
  const Json& action = docket.proposed_action;
  if (route.kind == "cli_escalation") {
    route.target_id = action_text(action, "escalationId");
    if (!route.target_id) route.target_id = docket.source_id;
    if (!route.target_id) return make_error("CLI 审批项缺少 escalationId");
    if (decision == "approved") {
      route.scope = selected_option_id ? *selected_option_id : action_text(action, "defaultScope").value_or("once");
      if (!is_cli_scope(route.scope)) return make_error("scope must be one of once, session, always");
    }
  } else if (route.kind == "torvane_task_draft") {
    route.target_id = action_text(action, "draftId");
    if (!route.target_id) route.target_id = docket.source_id;
    if (!route.target_id) return make_error("Torvane 审批项缺少 draftId");
  }
  return route;
}

Json run_docket_route(AppState& state, const DocketRoute& route, const CliEscalationRouter& cli) {
  const std::string& kind = route.kind;
  bool approved = route.decision == "approved";
  bool rejected = route.decision == "rejected";
  if (kind == "none") return action_result(route, "not_applicable", std::nullopt);
  if (kind == "collab_task_completion") {
    return action_result(route, "already_applied", "协作任务状态已由审批 runtime 按 onDecisionTaskStatus 回写。");
  }
  if (kind == "agent_approval") return action_result(route, "resolved", "通用 agent 审批已回填到等待中的 runtime。");
  if (kind == "cli_escalation") {
    if (!approved && !rejected) return action_result(route, "ignored", "该决定不会自动批准或拒绝 CLI 权限。");
    ChannelOutcome outcome =
        approved
            ? cli(state, "cli-runtime:approve-escalation",
                  Json{{"escalationId", *route.target_id}, {"scope", route.scope}})
            : cli(state, "cli-runtime:deny-escalation",
                  Json{{"escalationId", *route.target_id}, {"reason", route.comment ? Json(*route.comment) : Json()}});
    if (std::holds_alternative<ChannelNotHandled>(outcome))
      return action_result(route, "failed", "CLI 审批处理器不可用");
    if (auto* failed = std::get_if<ChannelFailed>(&outcome)) return action_result(route, "failed", failed->message);
    return action_result(route, "succeeded",
                         approved ? "CLI 权限已按 " + route.scope + " 范围批准。"
                                  : std::string("CLI 权限请求已拒绝。"));
  }
  if (kind == "torvane_task_draft") {
    if (!approved && !rejected) return action_result(route, "ignored", "该决定不会自动确认或丢弃 Torvane 草稿。");
    auto confirmed = confirm_torvane_task_draft(state, Json{{"draftId", *route.target_id}, {"confirm", approved}});
    if (!confirmed.ok()) return action_result(route, "failed", confirmed.error());
    return action_result(route, "succeeded", approved ? "Torvane 草稿已确认。" : "Torvane 草稿已丢弃。");
  }
  return action_result(route, "unsupported", "审批动作 kind 尚未注册业务处理器。");
}

}  // namespace zarvo
