#include "tools/app_cli/cli_runtime_namespace.h"

#include "helpers/text_basics.h"
#include "json/json_optional.h"
#include "tools/app_cli/app_cli_help.h"
#include "tools/app_cli/app_cli_namespaces.h"
#include "tools/app_cli/app_cli_result.h"
#include "tools/app_cli/app_cli_words.h"
#include "tools/app_cli/cli_options.h"
#include "tools/app_cli/command_sources.h"
#include "tools/app_cli/option_readers.h"
#include "tools/app_cli/workflow_channels.h"

namespace zarvo {

namespace {

using Sources = CommandSources;

Json int_or_null(const std::optional<int64_t>& n) { return n ? Json(*n) : Json(nullptr); }

Json environment_id(const Sources& s) {
  return text_or_null(s.text({"environment-id", "environmentId"}, {"environmentId"}));
}
Json execution_mode(const Sources& s) {
  return text_or_null(s.text({"execution-mode", "executionMode", "mode"}, {"executionMode", "mode"}));
}
Json command_name(const Sources& s) {
  return text_or_null(s.text({"command", "executable", "name", "id"}, {"command", "executable", "name", "id"}));
}

Result<Json> send(const InteractiveToolContext& ctx, std::string_view channel, Json payload) {
  return invoke_workflow_channel(ctx, channel, payload);
}

Result<Json> get_execution(const InteractiveToolContext& ctx, const Sources& s, const std::string& missing) {
  auto id = s.option_text({"execution-id", "executionId", "id"});
  if (!id) id = s.payload_text({"executionId", "id"});
  if (!id) return Error{missing};
  return send(ctx, "cli-runtime:get-execution",
              Json{{"executionId", *id}, {"maxChars", int_or_null(s.integer({"max-chars", "maxChars"}, "maxChars"))}});
}

Result<Json> install(const InteractiveToolContext& ctx, const Sources& s) {
  auto method = s.text({"install-method", "installMethod"}, {"installMethod"});
  if (!method) return Error{"cli_runtime install requires --install-method"};
  auto spec = s.text({"spec"}, {"spec", "installSpec", "package", "packageName"});
  if (!spec && !s.payload_text({"toolName"})) spec = s.payload_text({"name"});
  if (!spec) return Error{"cli_runtime install requires --spec"};
  return send(ctx, "cli-runtime:install",
              Json{{"environmentId", environment_id(s)},
                   {"installMethod", *method},
                   {"spec", *spec},
                   {"toolName", text_or_null(s.text({"tool-name", "toolName"}, {"toolName", "name"}))},
                   {"executionMode", execution_mode(s)},
                   {"sessionId", text_or_null(s.payload_text({"sessionId"}))},
                   {"taskId", text_or_null(s.payload_text({"taskId"}))},
                   {"runtimeId", text_or_null(s.payload_text({"runtimeId"}))},
                   {"env", s.value_or("env", Json::object())}});
}

Result<Json> execute(const InteractiveToolContext& ctx, const Sources& s) {
  std::optional<Json> argv = s.value("argv");
  if (!argv && !s.parsed.positional.empty()) argv = s.positional();
  if (!argv) return Error{"cli_runtime execute requires argv"};
  return send(ctx, "cli-runtime:execute",
              Json{{"environmentId", environment_id(s)},
                   {"toolId", text_or_null(s.text({"tool-id", "toolId"}, {"toolId"}))},
                   {"argv", *argv},
                   {"cwd", text_or_null(s.text({"cwd"}, {"cwd"}))},
                   {"sessionId", text_or_null(s.payload_text({"sessionId"}))},
                   {"taskId", text_or_null(s.payload_text({"taskId"}))},
                   {"runtimeId", text_or_null(s.payload_text({"runtimeId"}))},
                   {"executionMode", execution_mode(s)},
                   {"usePty", s.value_or("usePty", false)},
                   {"verificationRules", s.value_or("verificationRules", Json::array())},
                   {"env", s.value_or("env", Json::object())}});
}

Result<Json> single(const InteractiveToolContext& ctx, const std::string& verb, const Sources& s) {
  if (verb == "get") return get_execution(ctx, s, "cli_runtime get requires --execution-id");
  if (verb == "detect")
    return send(ctx, "cli-runtime:detect",
                Json{{"commands", s.value_or("commands", s.positional())},
                     {"sessionId", text_or_null(s.payload_text({"sessionId"}))},
                     {"taskId", text_or_null(s.payload_text({"taskId"}))}});
  if (verb == "verify") {
    auto id = s.text({"execution-id", "executionId"}, {"executionId"});
    if (!id) return Error{"cli_runtime verify requires --execution-id"};
    return send(ctx, "cli-runtime:verify", Json{{"executionId", *id}, {"rules", s.value_or("rules", Json::array())}});
  }
  if (verb == "inspect")
    return send(ctx, "cli-runtime:inspect",
                Json{{"toolId", text_or_null(s.text({"tool-id", "toolId"}, {"toolId", "id"}))},
                     {"command", command_name(s)},
                     {"executable", text_or_null(s.text({"executable", "command", "name", "id"},
                                                        {"executable", "command", "name", "id"}))}});
  if (verb == "install") return install(ctx, s);
  if (verb == "execute") return execute(ctx, s);
  if (verb == "discover")
    return send(ctx, "cli-runtime:discover",
                Json{{"query", text_or_null(s.text({"query", "q"}, {"query"}))},
                     {"limit", int_or_null(s.integer({"limit"}, "limit"))},
                     {"sessionId", text_or_null(s.payload_text({"sessionId"}))},
                     {"taskId", text_or_null(s.payload_text({"taskId"}))}});
  if (verb == "diagnose") {
    Json command = command_name(s);
    if (command.is_null() && !s.parsed.positional.empty()) command = s.parsed.positional[0];
    if (command.is_null()) return Error{"cli_runtime diagnose requires --command"};
    return send(ctx, "cli-runtime:diagnose",
                Json{{"command", command},
                     {"environmentId", environment_id(s)},
                     {"cwd", text_or_null(s.text({"cwd"}, {"cwd"}))},
                     {"executionMode", execution_mode(s)}});
  }
  return Error{"unsupported cli_runtime action: " + verb};
}

Result<Json> group(const InteractiveToolContext& ctx, const std::string& verb, const std::string& sub,
                   const Sources& s) {
  if (verb == "execution") {
    if (sub == "get" || sub == "poll")
      return get_execution(ctx, s, "cli_runtime execution.get requires --execution-id");
    return Error{"unsupported cli_runtime execution action: " + sub};
  }
  if (verb == "escalation") {
    if (sub == "deny") {
      auto id = s.text({"escalation-id", "escalationId"}, {"escalationId"});
      if (!id) return Error{"cli_runtime escalation.deny requires --escalation-id"};
      return send(ctx, "cli-runtime:deny-escalation",
                  Json{{"escalationId", *id}, {"reason", text_or_null(s.text({"reason"}, {"reason"}))}});
    }
    // Only the user approves an escalation, in the application's window.
    if (sub == "approve") return Error{kUserOnlyApprovalText, ErrorKind::UserOnly};
    return Error{"unsupported cli_runtime escalation action: " + sub};
  }
  if (sub == "list") return send(ctx, "cli-runtime:list-environments", Json::object());
  if (sub == "create") {
    auto given = s.text({"scope"}, {"scope", "name"});
    auto scope = given ? normalize_cli_environment_scope(*given) : std::nullopt;
    if (!scope) return Error{"cli_runtime environment.create requires --scope"};
    return send(ctx, "cli-runtime:create-environment",
                Json{{"scope", *scope},
                     {"workspaceRoot", text_or_null(s.text({"workspace-root", "workspaceRoot"}, {"workspaceRoot"}))},
                     {"taskId", text_or_null(s.text({"task-id", "taskId"}, {"taskId"}))}});
  }
  return Error{"unsupported cli_runtime environment action: " + sub};
}

}  // namespace

std::optional<std::string> normalize_cli_environment_scope(std::string_view text) {
  const std::string key = text_ascii_lower(trim_text(text));
  if (key.empty()) return std::nullopt;
  if (key == "task" || key == "ephemeral" || key == "task-ephemeral" || key == "task_ephemeral")
    return "task-ephemeral";
  if (key == "global" || key == "app-global" || key == "app_global" || key == "npm-global" || key == "npm_global")
    return "app-global";
  if (key == "workspace" || key == "workspace-local" || key == "workspace_local") return "workspace-local";
  return std::string(text);
}

Result<Json> app_cli_cli_runtime_domain(const InteractiveToolContext& ctx, const std::vector<std::string>& words,
                                        const Json& payload) {
  if (words.empty()) return app_cli_help("cli_runtime");
  ZARVO_TRY_ASSIGN(ParsedCliOptions parsed, parse_cli_options(words_after(words, 1)));
  const std::string& verb = words[0];
  if (verb == "execution" || verb == "escalation" || verb == "environment") {
    if (words.size() == 1) {
      const std::string sub = verb == "execution" ? "get" : verb == "environment" ? "list" : "";
      return group(ctx, verb, sub, command_sources(ParsedCliOptions{}, payload));
    }
    ZARVO_TRY_ASSIGN(ParsedCliOptions inner, parse_cli_options(words_after(words, 2)));
    return group(ctx, verb, words[1], command_sources(std::move(inner), payload));
  }
  return single(ctx, verb, command_sources(std::move(parsed), payload));
}

}  // namespace zarvo
