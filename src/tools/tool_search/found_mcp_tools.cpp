// Requesting the MCP tools a tool search found as direct tools of the session.
#include "tools/tool_search/found_mcp_tools.h"

#include <algorithm>

#include "app_state/session_lookup.h"
#include "app_state/store_access.h"
#include "chat/chat_records.h"

namespace zarvo {

namespace {

bool holds(const std::vector<std::string>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

std::vector<std::string> text_elements(const Json& metadata, const char* key) {
  std::vector<std::string> out;
  auto it = metadata.find(key);
  if (it == metadata.end() || !it->is_array()) return out;
  for (const Json& element : *it)
    if (element.is_string()) out.push_back(element.get<std::string>());
  return out;
}

}  // namespace

std::vector<std::string> deferred_mcp_hit_names(const Json& search_answer) {
  std::vector<std::string> names;
  auto hits = search_answer.find("mcpTools");
  if (hits == search_answer.end() || !hits->is_array()) return names;
  for (const Json& hit : *hits) {
    if (!hit.is_object() || hit.value("availableThisTurn", true)) continue;
    auto name = hit.find("name");
    if (name != hit.end() && name->is_string() && !holds(names, name->get<std::string>()))
      names.push_back(name->get<std::string>());
  }
  return names;
}

Result<bool> request_direct_mcp_tools(AppState& state, const std::string& session_id,
                                      const std::vector<std::string>& names) {
  if (names.empty()) return false;
  return change_store(state, [&](AppStore& store) -> StoreChange<bool> {
    ChatSessionRecord* session = find_chat_session(store, session_id);
    if (!session) return {false, false};
    Json metadata = session->metadata && session->metadata->is_object() ? *session->metadata : Json::object();
    std::vector<std::string> requested = text_elements(metadata, "directMcpTools");
    bool changed = false;
    for (const std::string& name : names) {
      if (holds(requested, name)) continue;
      requested.push_back(name);
      changed = true;
    }
    if (!changed) return {false, false};
    if (requested.size() > kMostRequestedMcpTools)
      requested.erase(requested.begin(), requested.end() - static_cast<std::ptrdiff_t>(kMostRequestedMcpTools));
    metadata["directMcpTools"] = requested;
    session->metadata = std::move(metadata);
    return {true, true};
  });
}

void mark_mcp_hits_available(Json& search_answer, const std::vector<std::string>& direct) {
  auto hits = search_answer.find("mcpTools");
  if (hits == search_answer.end() || !hits->is_array()) return;
  for (Json& hit : *hits) {
    if (!hit.is_object()) continue;
    auto name = hit.find("name");
    if (name != hit.end() && name->is_string() && holds(direct, name->get<std::string>()))
      hit["availableThisTurn"] = true;
  }
}

}  // namespace zarvo
