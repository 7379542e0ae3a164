#include "tools/app_cli/chat_spaces_namespaces.h"

#include "tools/app_cli/app_cli_help.h"
#include "tools/app_cli/app_cli_words.h"
#include "tools/app_cli/cli_options.h"
#include "tools/app_cli/option_readers.h"
#include "tools/app_cli/workflow_channels.h"

namespace zarvo {

namespace {

std::optional<std::string> positional(const ParsedCliOptions& parsed, size_t index) {
  if (index >= parsed.positional.size()) return std::nullopt;
  return parsed.positional[index];
}

std::optional<std::string> option_or_positional(const ParsedCliOptions& parsed, const Json& options,
                                                const std::vector<std::string_view>& keys, size_t index) {
  if (auto value = first_scalar_field_as_text(options, keys)) return value;
  return positional(parsed, index);
}

}  // namespace

Result<Json> app_cli_chat_domain(const InteractiveToolContext& ctx, const std::vector<std::string>& words,
                                 const Json& payload) {
  if (words.empty()) return app_cli_help("chat");
  if (words[0] != "sessions") return Error{"unsupported chat action: " + words[0]};
  // "chat sessions" alone answers the chat help.
  if (words.size() == 1) return app_cli_help("chat");
  ZARVO_TRY_ASSIGN(ParsedCliOptions parsed, parse_cli_options(words_after(words, 2)));
  const Json options = options_object(parsed);
  const std::string& verb = words[1];
  if (verb == "get") {
    auto id = option_or_positional(parsed, options, {"id", "session-id"}, 0);
    if (!id) return Error{"chat sessions get requires --id"};
    ZARVO_TRY_ASSIGN(Json sessions, invoke_workflow_channel(ctx, "chat:get-sessions", Json::object()));
    const Json* found = find_item_by_id(sessions, *id);
    return Json{{"session", found ? *found : Json(nullptr)}, {"success", found != nullptr}};
  }
  if (verb == "list") {
    const int64_t limit = command_limit(options, payload, 20, 50);
    ZARVO_TRY_ASSIGN(Json sessions, invoke_workflow_channel(ctx, "chat:get-sessions", Json::object()));
    Json kept = Json::array();
    if (sessions.is_array())
      for (const Json& session : sessions) {
        if (static_cast<int64_t>(kept.size()) >= limit) break;
        kept.push_back(session);
      }
    return Json{{"sessions", std::move(kept)}, {"success", true}};
  }
  return Error{"unsupported chat sessions action: " + verb};
}

Result<Json> app_cli_spaces_domain(const InteractiveToolContext& ctx, const std::vector<std::string>& words) {
  if (words.empty()) return app_cli_help("spaces");
  ZARVO_TRY_ASSIGN(ParsedCliOptions parsed, parse_cli_options(words_after(words, 1)));
  const Json options = options_object(parsed);
  const std::string& verb = words[0];
  if (verb == "list") return invoke_workflow_channel(ctx, "spaces:list", Json::object());
  if (verb == "get") {
    auto id = option_or_positional(parsed, options, {"id", "space-id"}, 0);
    if (!id) return Error{"spaces get requires --id"};
    ZARVO_TRY_ASSIGN(Json listed, invoke_workflow_channel(ctx, "spaces:list", Json::object()));
    const Json* found =
        listed.is_object() && listed.contains("spaces") ? find_item_by_id(listed["spaces"], *id) : nullptr;
    return Json{{"space", found ? *found : Json(nullptr)}, {"success", found != nullptr}};
  }
  if (verb == "create") {
    auto name = option_or_positional(parsed, options, {"name", "brand-name"}, 0);
    if (!name) return Error{"spaces create requires --name"};
    return invoke_workflow_channel(ctx, "spaces:create", Json{{"name", *name}});
  }
  if (verb == "rename") {
    auto id = option_or_positional(parsed, options, {"id", "space-id"}, 0);
    if (!id) return Error{"spaces rename requires --id"};
    auto name = option_or_positional(parsed, options, {"name"}, 1);
    if (!name) return Error{"spaces rename requires --name"};
    return invoke_workflow_channel(ctx, "spaces:rename", Json{{"id", *id}, {"name", *name}});
  }
  if (verb == "delete" || verb == "switch") {
    auto id = option_or_positional(parsed, options, {"id", "space-id"}, 0);
    if (!id) return Error{"spaces " + verb + " requires --id"};
    if (verb == "delete") return invoke_workflow_channel(ctx, "spaces:delete", Json{{"id", *id}});
    return invoke_workflow_channel(ctx, "spaces:switch", Json{{"spaceId", *id}});
  }
  return Error{"unsupported spaces action: " + verb};
}

}  // namespace zarvo
