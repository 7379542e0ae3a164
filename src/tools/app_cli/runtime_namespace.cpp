#include "tools/app_cli/runtime_namespace.h"

#include "tools/app_cli/app_cli_help.h"
#include "tools/app_cli/app_cli_words.h"
#include "tools/app_cli/cli_options.h"
#include "tools/app_cli/command_sources.h"
#include "tools/app_cli/payload_helpers.h"
#include "tools/app_cli/workflow_channels.h"

namespace zarvo {

namespace {

constexpr int64_t kDefaultReadLimit = 50;

std::optional<std::string> session_id(const CommandSources& s) {
  return s.text({"session-id", "sessionId"}, {"sessionId"});
}

std::optional<std::string> task_id(const CommandSources& s) { return s.text({"task-id", "taskId"}, {"taskId"}); }

Result<Json> send(const InteractiveToolContext& ctx, std::string_view channel, const Json& payload) {
  return invoke_workflow_channel(ctx, channel, payload);
}

Result<Json> with_task(const InteractiveToolContext& ctx, std::string_view channel, const CommandSources& s,
                       const std::string& missing) {
  auto id = task_id(s);
  if (!id) return Error{missing};
  return send(ctx, channel, Json{{"taskId", *id}});
}

Result<Json> single(const InteractiveToolContext& ctx, const std::string& verb, const CommandSources& s) {
  if (verb == "query")
    return send(ctx, "runtime:query",
                Json{{"sessionId", text_or_null(session_id(s))},
                     {"message", s.text({"message"}, {"message"}).value_or("")},
                     {"modelConfig", s.value_or("modelConfig", nullptr)}});
  if (verb == "resume" || verb == "fork-session")
    return send(ctx, "runtime:" + verb, Json{{"sessionId", session_id(s).value_or("")}});
  if (verb == "get-trace" || verb == "get-checkpoints" || verb == "get-tool-results")
    return send(ctx, "runtime:" + verb,
                Json{{"sessionId", session_id(s).value_or("")},
                     {"limit", s.integer({"limit"}, "limit").value_or(kDefaultReadLimit)}});
  if (verb == "session-enter-diagnostics")
    return send(ctx, "chat:create-diagnostics-session",
                Json{{"title", text_or_null(s.text({"title"}, {"title"}))},
                     {"contextId", text_or_null(s.text({"context-id", "contextId"}, {"contextId"}))},
                     {"contextType", text_or_null(s.text({"context-type", "contextType"}, {"contextType"}))}});
  return Error{"unsupported runtime action: " + verb};
}

Result<Json> group(const InteractiveToolContext& ctx, const std::string& verb, const std::string& sub,
                   const CommandSources& s) {
  if (verb == "tasks") {
    if (sub == "list") return send(ctx, "tasks:list", Json::object());
    if (sub == "get" || sub == "resume" || sub == "cancel")
      return with_task(ctx, "tasks:" + sub, s, "runtime tasks " + sub + " requires --task-id");
    if (sub == "create") {
      if (auto given = s.value("payload")) return send(ctx, "tasks:create", *given);
      return send(ctx, "tasks:create", merge_json_objects(s.options, s.payload));
    }
    return Error{"unsupported runtime tasks action: " + sub};
  }
  if (verb == "background") {
    if (sub == "list") return send(ctx, "background-tasks:list", Json::object());
    if (sub == "get" || sub == "cancel")
      return with_task(ctx, "background-tasks:" + sub, s, "runtime background " + sub + " requires --task-id");
    return Error{"unsupported runtime background action: " + sub};
  }
  if (sub == "status" || sub == "list-sessions") return send(ctx, "session-bridge:" + sub, Json::object());
  if (sub == "get-session") {
    auto id = session_id(s);
    if (!id) return Error{"runtime session-bridge get-session requires --session-id"};
    return send(ctx, "session-bridge:get-session", Json{{"sessionId", *id}});
  }
  return Error{"unsupported runtime session-bridge action: " + sub};
}

}  // namespace

Result<Json> app_cli_runtime_domain(const InteractiveToolContext& ctx, const std::vector<std::string>& words,
                                    const Json& payload) {
  if (words.empty()) return app_cli_help("runtime");
  ZARVO_TRY_ASSIGN(ParsedCliOptions parsed, parse_cli_options(words_after(words, 1)));
  const std::string& verb = words[0];
  if (verb == "team") return Error{kRuntimeTeamRemovedText};
  if (verb == "tasks" || verb == "background" || verb == "session-bridge") {
    if (words.size() == 1)
      return group(ctx, verb, verb == "session-bridge" ? "status" : "list",
                   command_sources(ParsedCliOptions{}, payload));
    ZARVO_TRY_ASSIGN(ParsedCliOptions inner, parse_cli_options(words_after(words, 2)));
    return group(ctx, verb, words[1], command_sources(std::move(inner), payload));
  }
  return single(ctx, verb, command_sources(std::move(parsed), payload));
}

}  // namespace zarvo
