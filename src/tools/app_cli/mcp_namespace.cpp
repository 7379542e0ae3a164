#include "tools/app_cli/mcp_namespace.h"

#include "helpers/json_members.h"
#include "tools/app_cli/app_cli_help.h"
#include "tools/app_cli/app_cli_result.h"
#include "tools/app_cli/app_cli_words.h"
#include "tools/app_cli/option_readers.h"
#include "tools/app_cli/payload_helpers.h"
#include "tools/app_cli/workflow_channels.h"

namespace zarvo {

namespace {

Json add_request(const ParsedCliOptions& options, const Json& payload) {
  Json request = merge_json_objects(options_object(options), payload);
  const auto& words = options.positional;
  if (!request.contains("name") && !words.empty()) request["name"] = words[0];
  if (!request.contains("command") && !request.contains("url") && words.size() >= 2) request["command"] = words[1];
  if (!request.contains("args") && words.size() >= 3) request["args"] = words_after(words, 2);
  return request;
}

// The server a connecting verb acts on: the stored one the payload names by
// "serverId" or "id", else the payload's own "server" description.
Json server_request(const Json& payload) {
  if (auto id = first_string_field(payload, {"serverId", "id"})) return Json{{"serverId", *id}};
  return Json{{"server", member_or(payload, "server", Json::object())}};
}

Json method_request(const ParsedCliOptions& options, const Json& payload, std::string method, Json params) {
  Json request = server_request(payload);
  request["method"] = std::move(method);
  request["params"] = std::move(params);
  const Json named = options_object(options);
  auto session = first_scalar_field_as_text(named, {"session-id", "sessionId"});
  if (!session) session = first_string_field(payload, {"sessionId"});
  if (session) request["sessionId"] = *session;
  return request;
}

Result<Json> oauth_request(const ParsedCliOptions& options, const Json& payload) {
  auto id = first_scalar_field_as_text(options_object(options), {"id", "server-id"});
  if (!id) id = first_string_field(payload, {"serverId"});
  if (!id) id = first_string_field(payload, {"id"});
  if (!id && !options.positional.empty()) id = options.positional[0];
  if (!id) return Error{"mcp oauth-status requires --id"};
  return Json{{"serverId", *id}};
}

Result<Json> send(const InteractiveToolContext& ctx, const std::string& verb, const Result<Json>& request) {
  if (!request.ok()) return Error{request.error()};
  return invoke_workflow_channel(ctx, "mcp:" + verb, request.value());
}

}  // namespace

Result<Json> mcp_server_id_payload(const ParsedCliOptions& options, const Json& payload, const std::string& missing) {
  Json request = merge_json_objects(options_object(options), payload);
  if (request.contains("serverId") || request.contains("id") || request.contains("name")) return request;
  if (options.positional.empty()) return Error{missing};
  request["serverId"] = options.positional[0];
  return request;
}

Result<Json> app_cli_mcp_domain(const InteractiveToolContext& ctx, const std::vector<std::string>& words,
                                const Json& payload) {
  if (words.empty()) return app_cli_help("mcp");
  ZARVO_TRY_ASSIGN(ParsedCliOptions options, parse_cli_options(words_after(words, 1)));
  const std::string& verb = words[0];
  if (verb == "list" || verb == "sessions" || verb == "import-local" || verb == "disconnect-all" ||
      verb == "discover-local")
    return send(ctx, verb, Json::object());
  if (verb == "save") return send(ctx, verb, payload);
  if (verb == "add") return send(ctx, verb, add_request(options, payload));
  if (verb == "get" || verb == "enable" || verb == "disable")
    return send(ctx, verb, mcp_server_id_payload(options, payload, "mcp " + verb + " requires --id"));
  if (verb == "remove" || verb == "delete")
    return send(ctx, "remove", mcp_server_id_payload(options, payload, "mcp remove requires --id"));
  if (verb == "test" || verb == "disconnect") return send(ctx, verb, server_request(payload));
  if (verb == "call") {
    auto method = first_scalar_field_as_text(options_object(options), {"method"});
    if (!method) method = first_string_field(payload, {"method"});
    return send(ctx, verb,
                method_request(options, payload, method.value_or(""), member_or(payload, "params", Json::object())));
  }
  if (verb == "list-tools") return send(ctx, verb, method_request(options, payload, "tools/list", Json::object()));
  if (verb == "list-resources")
    return send(ctx, verb, method_request(options, payload, "resources/list", Json::object()));
  if (verb == "list-resource-templates")
    return send(ctx, verb, method_request(options, payload, "resources/templates/list", Json::object()));
  if (verb == "oauth-status") return send(ctx, verb, oauth_request(options, payload));
  return Error{"unsupported mcp action: " + verb};
}

}  // namespace zarvo
