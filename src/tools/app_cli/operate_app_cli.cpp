// A structured action's name is checked exactly as written; the dispatcher
// later reduces it to its action key. The store lock is taken only to read
// the allowed list and the policy, never across the action.
#include "tools/app_cli/operate_app_cli.h"

#include "app_state/session_lookup.h"
#include "app_state/store_access.h"
#include "helpers/text_basics.h"
#include "tools/app_cli/app_cli_domain.h"
#include "tools/app_cli/app_cli_namespaces.h"
#include "tools/app_cli/app_cli_result.h"
#include "tools/app_cli/authoring_target.h"
#include "tools/app_cli/structured_actions.h"
#include "tools/families/policy_metadata.h"
#include "tools/json_string_payload.h"

namespace zarvo {

namespace {

std::optional<std::string> usable_text(const Json& request, const char* key) {
  if (!request.is_object()) return std::nullopt;
  auto it = request.find(key);
  if (it == request.end() || !it->is_string()) return std::nullopt;
  std::string text = trim_text(it->get_ref<const std::string&>());
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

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

Result<void> check_action(const InteractiveToolContext& ctx, const std::string& action, const Json& request) {
  if (action == "web.fetch") return {};
  if (is_legacy_current_manuscript_write(ctx, action, request)) return {};

  std::optional<std::vector<std::string>> allowed;
  if (ctx.session_id)
    if (auto read = session_allowed_actions(ctx.state, *ctx.session_id); read.ok()) allowed = std::move(read).value();

  if (allowed) {
    const Json list = names_json(*allowed);
    if (std::find(allowed->begin(), allowed->end(), action) == allowed->end())
      return Error{app_cli_error_result(action, "ACTION_NOT_ALLOWED", "Operate action is not allowed in this session",
                                        false, Json{{"allowedActions", list}})};
    auto policy = session_tool_policy_for_call(ctx);
    if (!policy.ok()) return std::move(policy).take_error();
    if (is_direct_action(policy.value(), action)) return {};
    return Error{app_cli_error_result(action, "ACTION_NOT_AVAILABLE", "Operate action is not available in this runtime",
                                      false, Json{{"allowedActions", list}, {"runtimeMode", ctx.runtime_mode}})};
  }

  auto policy = session_tool_policy_for_call(ctx);
  if (!policy.ok()) return std::move(policy).take_error();
  if (is_direct_action(policy.value(), action)) return {};
  for (const DeferredAction& deferred : policy.value().deferred_actions) {
    if (deferred.name != action) continue;
    return Error{app_cli_error_result(
        action, "ACTION_DEFERRED",
        "Operate action is available but not directly exposed in this turn; search actions first.", true,
        Json{{"deferredNamespaces", names_json(policy.value().deferred_namespaces)},
             {"queryHint", deferred.namespace_name + " " + deferred.description},
             {"suggestedAction", "tool_search"}})};
  }
  Json direct = Json::array();
  for (const ActionDescriptor& d : policy.value().direct_actions) direct.push_back(std::string(d.name));
  return Error{app_cli_error_result(action, "ACTION_NOT_AVAILABLE", "Operate action is not available in this runtime",
                                    false, Json{{"directActions", direct}, {"runtimeMode", ctx.runtime_mode}})};
}

}  // namespace

Result<std::optional<std::vector<std::string>>> session_allowed_actions(const AppState& state,
                                                                        const std::string& session_id) {
  return with_store(state, [&](const AppStore& store) -> std::optional<std::vector<std::string>> {
    const ChatSessionRecord* session = find_chat_session(store, session_id);
    if (session == nullptr || !session->metadata) return std::nullopt;
    std::vector<std::string> allowed = allowed_operate_actions(&*session->metadata);
    if (allowed.empty()) return std::nullopt;
    return allowed;
  });
}

Result<SessionToolPolicy> session_tool_policy_for_call(const InteractiveToolContext& ctx) {
  return resolve_tool_policy_locked(ctx.state, ctx.runtime_mode, ctx.session_id, std::nullopt);
}

bool is_direct_action(const SessionToolPolicy& policy, const std::string& action) {
  for (const ActionDescriptor& d : policy.direct_actions)
    if (d.name == action) return true;
  return false;
}

Result<Json> operate_app_cli(const InteractiveToolContext& ctx, const Json& arguments) {
  Json input = parse_json_string_payload(arguments);
  const std::optional<std::string> action = usable_text(input, "action");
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
  if (auto command = usable_text(request, "command")) {
    auto value = dispatch_app_cli_domain(ctx, *command, payload);
    if (!value.ok()) return std::move(value).take_error();
    return app_cli_success_result("app_cli.command", std::move(value).value(), operate_compat_block(request));
  }
  return Error{app_cli_error_result(std::nullopt, "ACTION_REQUIRED", "Operate requires a structured action", false,
                                    std::nullopt)};
}

}  // namespace zarvo
