// Requesting the MCP tools and actions a tool search found as direct ones of the session.
#include "tools/tool_search/found_mcp_tools.h"

#include <algorithm>

#include "app_state/session_lookup.h"
#include "app_state/store_access.h"
#include "records/chat_records.h"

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

// The names of the hits under `list_key` that were not available this turn,
// read from `name_key`, each once, in the answer's order.
std::vector<std::string> deferred_hit_names(const Json& search_answer, const char* list_key, const char* name_key) {
  std::vector<std::string> names;
  auto hits = search_answer.find(list_key);
  if (hits == search_answer.end() || !hits->is_array()) return names;
  for (const Json& hit : *hits) {
    if (!hit.is_object() || hit.value("availableThisTurn", true)) continue;
    auto name = hit.find(name_key);
    if (name != hit.end() && name->is_string() && !holds(names, name->get<std::string>()))
      names.push_back(name->get<std::string>());
  }
  return names;
}

// Adds the names to the session metadata's list under `key` (each once, the
// newest last, at most `most` kept).
Result<bool> request_in_session_metadata(AppState& state, const std::string& session_id, const char* key,
                                         const std::vector<std::string>& names, size_t most) {
  if (names.empty()) return false;
  return change_store(state, [&](AppStore& store) -> StoreChange<bool> {
    ChatSessionRecord* session = find_chat_session(store, session_id);
    if (!session) return {false, false};
    Json metadata = session->metadata && session->metadata->is_object() ? *session->metadata : Json::object();
    std::vector<std::string> requested = text_elements(metadata, key);
    bool changed = false;
    for (const std::string& name : names) {
      if (holds(requested, name)) continue;
      requested.push_back(name);
      changed = true;
    }
    if (!changed) return {false, false};
    if (requested.size() > most)
      requested.erase(requested.begin(), requested.end() - static_cast<std::ptrdiff_t>(most));
    metadata[key] = requested;
    session->metadata = std::move(metadata);
    return {true, true};
  });
}

void mark_hits_available(Json& search_answer, const char* list_key, const char* name_key,
                         const std::vector<std::string>& direct) {
  auto hits = search_answer.find(list_key);
  if (hits == search_answer.end() || !hits->is_array()) return;
  for (Json& hit : *hits) {
    if (!hit.is_object()) continue;
    auto name = hit.find(name_key);
    if (name != hit.end() && name->is_string() && holds(direct, name->get<std::string>()))
      hit["availableThisTurn"] = true;
  }
}

}  // namespace

std::vector<std::string> deferred_mcp_hit_names(const Json& search_answer) {
  return deferred_hit_names(search_answer, "mcpTools", "name");
}

Result<bool> request_direct_mcp_tools(AppState& state, const std::string& session_id,
                                      const std::vector<std::string>& names) {
  return request_in_session_metadata(state, session_id, "directMcpTools", names, kMostRequestedMcpTools);
}

void mark_mcp_hits_available(Json& search_answer, const std::vector<std::string>& direct) {
  mark_hits_available(search_answer, "mcpTools", "name", direct);
}

std::vector<std::string> deferred_action_hit_names(const Json& search_answer) {
  return deferred_hit_names(search_answer, "deferredActions", "action");
}

Result<bool> request_direct_actions(AppState& state, const std::string& session_id,
                                    const std::vector<std::string>& names) {
  return request_in_session_metadata(state, session_id, kRequestedActionsKey, names, kMostRequestedActions);
}

void mark_action_hits_available(Json& search_answer, const std::vector<std::string>& direct) {
  mark_hits_available(search_answer, "deferredActions", "action", direct);
}

}  // namespace zarvo
