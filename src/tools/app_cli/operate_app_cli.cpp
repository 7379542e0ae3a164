// A structured action's name is checked exactly as written; the dispatcher
// later reduces it to its action key. The store lock is taken only to read
// the allowed list and the policy, never across the action.
#include "tools/app_cli/operate_app_cli.h"

#include "app_state/session_lookup.h"
#include "app_state/store_access.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "tools/app_cli/app_cli_domain.h"
#include "tools/app_cli/app_cli_namespaces.h"
#include "tools/app_cli/app_cli_result.h"
#include "tools/app_cli/authoring_target.h"
#include "tools/app_cli/structured_actions.h"
#include "tools/families/policy_metadata.h"
#include "tools/json_string_payload.h"

namespace zarvo {

Json normalize_operate_request(Json input, const std::string& action) {
  Json merged = Json::object();
  if (auto it = input.find("payload"); it != input.end() && it->is_object()) merged = *it;
  for (auto it = input.begin(); it != input.end(); ++it) {
    const std::string& key = it.key();
    if (key == "action" || key == "payload" || key == "command" || key == "__compat") continue;
    if (!merged.contains(key)) merged[key] = it.value();
  }
  Json request = std::move(input);
  request["action"] = action;
  request["payload"] = std::move(merged);
  return request;
}

namespace {

bool is_legacy_current_manuscript_write(const InteractiveToolContext& ctx, const std::string& action,
                                        const Json& request) {
  if (action != "manuscripts.writeCurrent" || !ctx.session_id) return false;
  auto compat = operate_compat_block(request);
  if (!compat) return false;
  auto tool = compat->find("legacyToolName");
  auto command = compat->find("legacyCommand");
  if (tool == compat->end() || !tool->is_string() || tool->get_ref<const std::string&>() != "Write") return false;
  if (command == compat->end() || !command->is_string()) return false;
  if (text_ascii_lower(trim_text(command->get_ref<const std::string&>())) != "manuscripts://current") return false;
  auto target = current_authoring_target(ctx.state, *ctx.session_id);
  return target.ok() && target.value().has_value();
}

Json names_json(const std::vector<std::string>& names) {
  Json list = Json::array();
  for (const std::string& name : names) list.push_back(name);
  return list;
}

// What decides whether the call may run: the session's allowed actions (none
// without a list) and its tool policy, read in one pass over the store.
struct ActionGate {
  std::optional<std::vector<std::string>> allowed;
  SessionToolPolicy policy;
};

Result<ActionGate> read_action_gate(const InteractiveToolContext& ctx) {
  return with_store(ctx.state, [&](const AppStore& store) {
    std::optional<Json> metadata;
    if (ctx.session_id)
      if (const ChatSessionRecord* session = find_chat_session(store, *ctx.session_id)) metadata = session->metadata;
    ActionGate gate;
    if (metadata)
      if (std::vector<std::string> allowed = allowed_operate_actions(&*metadata); !allowed.empty())
        gate.allowed = std::move(allowed);
    gate.policy =
        resolve_member_tool_policy_from(store, ctx.runtime_mode, ctx.session_id, std::move(metadata), std::nullopt);
    return gate;
  });
}

Result<void> check_action(const InteractiveToolContext& ctx, const std::string& action, const Json& request) {
  if (action == "web.fetch") return {};
  if (is_legacy_current_manuscript_write(ctx, action, request)) return {};

  ZARVO_TRY_ASSIGN(ActionGate gate, read_action_gate(ctx));
  const SessionToolPolicy& policy = gate.policy;
  if (gate.allowed) {
    const Json list = names_json(*gate.allowed);
    if (std::find(gate.allowed->begin(), gate.allowed->end(), action) == gate.allowed->end())
      return Error{app_cli_error_result(action, "ACTION_NOT_ALLOWED", "Operate action is not allowed in this session",
                                        false, Json{{"allowedActions", list}})};
    if (is_direct_action(policy, action)) return {};
    return Error{app_cli_error_result(action, "ACTION_NOT_AVAILABLE", "Operate action is not available in this runtime",
                                      false, Json{{"allowedActions", list}, {"runtimeMode", ctx.runtime_mode}})};
  }

  if (is_direct_action(policy, action)) return {};
  for (const DeferredAction& deferred : policy.deferred_actions) {
    if (deferred.name != action) continue;
    return Error{
        app_cli_error_result(action, "ACTION_DEFERRED",
                             "Operate action is available but not directly exposed in this turn; search actions first.",
                             true,
                             Json{{"deferredNamespaces", names_json(policy.deferred_namespaces)},
                                  {"queryHint", deferred.namespace_name + " " + deferred.description},
                                  {"suggestedAction", "tool_search"}})};
  }
  Json direct = Json::array();
  for (const ActionDescriptor& d : policy.direct_actions) direct.push_back(std::string(d.name));
  return Error{app_cli_error_result(action, "ACTION_NOT_AVAILABLE", "Operate action is not available in this runtime",
                                    false, Json{{"directActions", direct}, {"runtimeMode", ctx.runtime_mode}})};
}

}  // namespace

bool is_direct_action(const SessionToolPolicy& policy, const std::string& action) {
  for (const ActionDescriptor& d : policy.direct_actions)
    if (d.name == action) return true;
  return false;
}

Result<Json> operate_app_cli(const InteractiveToolContext& ctx, const Json& arguments) {
  Json input = parse_json_string_payload(arguments);
  const std::optional<std::string> action = json_non_empty_string(input, "action");
  const Json request = action ? normalize_operate_request(std::move(input), *action) : std::move(input);
  Json payload = Json::object();
  if (request.is_object())
    if (auto it = request.find("payload"); it != request.end()) payload = *it;

  if (action) {
    if (auto checked = check_action(ctx, *action, request); !checked.ok()) return std::move(checked).take_error();
    auto value = dispatch_structured_action(ctx, *action, payload);
    if (!value.ok()) return std::move(value).take_error();
    return app_cli_success_result(*action, std::move(value).value(), operate_compat_block(request));
  }
  if (auto command = json_non_empty_string(request, "command")) {
    auto value = dispatch_app_cli_domain(ctx, *command, payload);
    if (!value.ok()) return std::move(value).take_error();
    return app_cli_success_result("app_cli.command", std::move(value).value(), operate_compat_block(request));
  }
  return Error{app_cli_error_result(std::nullopt, "ACTION_REQUIRED", "Operate requires a structured action", false,
                                    std::nullopt)};
}

}  // namespace zarvo
