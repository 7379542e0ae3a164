#include "tools/app_cli/session_resources_namespace.h"

#include <algorithm>

#include "app_state/store_access.h"
#include "session/session_resources.h"
#include "tools/app_cli/app_cli_result.h"
#include "tools/app_cli/payload_helpers.h"

namespace zarvo {

namespace {

bool include_children(const Json& payload) {
  return first_flag_field(payload, {"includeChildSessions"}).value_or(true);
}

size_t list_limit(const Json& payload) {
  if (payload.is_object())
    if (auto it = payload.find("limit"); it != payload.end() && it->is_number_integer()) {
      if (it->is_number_unsigned()) return static_cast<size_t>(std::clamp<uint64_t>(it->get<uint64_t>(), 1, 100));
      if (it->get<int64_t>() >= 0) return static_cast<size_t>(std::clamp<int64_t>(it->get<int64_t>(), 1, 100));
    }
  return 20;
}

bool member_is(const Json& item, const char* key, const std::string& wanted) {
  auto it = item.find(key);
  return it != item.end() && it->is_string() && it->get_ref<const std::string&>() == wanted;
}

}  // namespace

Result<Json> list_session_resources_locked(const AppState& state, const std::string& session_id,
                                           bool include_child_sessions, size_t limit,
                                           const std::optional<std::string>& kind,
                                           const std::optional<std::string>& query) {
  return with_store(state, [&](const AppStore& store) {
    return collect_session_resources(store, session_id, include_child_sessions, limit, kind, query);
  });
}

Result<Json> app_cli_session_resource_list(const InteractiveToolContext& ctx, const Json& payload) {
  std::optional<std::string> session = ctx.session_id ? ctx.session_id : first_string_field(payload, {"sessionId"});
  if (!session) return Error{"session.resources.list requires an active session"};
  return list_session_resources_locked(ctx.state, *session, include_children(payload), list_limit(payload),
                                       first_string_field(payload, {"kind"}), first_string_field(payload, {"query"}));
}

Result<Json> app_cli_session_resource_get(const InteractiveToolContext& ctx, const Json& payload) {
  std::optional<std::string> wanted = first_string_field(payload, {"id", "reference"});
  if (!wanted) return Error{"session.resources.get requires id or reference"};
  Json list_payload = {{"includeChildSessions", include_children(payload)}, {"limit", 100}};
  if (auto session = first_string_field(payload, {"sessionId"})) list_payload["sessionId"] = *session;
  ZARVO_TRY_ASSIGN(Json listing, app_cli_session_resource_list(ctx, list_payload));
  if (!listing.is_object() || !listing.contains("items") || !listing["items"].is_array())
    return Error{"session.resources.get failed to load resource list"};
  for (const Json& item : listing["items"]) {
    if (!item.is_object()) continue;
    if (member_is(item, "id", *wanted) || member_is(item, "reference", *wanted) || member_is(item, "path", *wanted))
      return Json{{"item", item}, {"success", true}};
  }
  return Error{"session resource not found: " + *wanted};
}

Result<Json> app_cli_session_resources_domain(const InteractiveToolContext& ctx, const std::vector<std::string>& words,
                                              const Json& payload) {
  const std::string verb = words.empty() ? "" : words[0];
  if (verb == "get") return app_cli_session_resource_get(ctx, payload);
  if (verb.empty() || verb == "list" || verb == "search") return app_cli_session_resource_list(ctx, payload);
  return Error{"unsupported session-resources action: " + verb};
}

}  // namespace zarvo
