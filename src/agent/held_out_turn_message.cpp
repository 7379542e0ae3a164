// The held-out user message of a running chat send.
#include "agent/held_out_turn_message.h"

#include <map>
#include <utility>

#include "app_state/store_access.h"
#include "llm_transport/chat_runtime_entries.h"
#include "records/chat_records.h"

namespace zarvo {

namespace {

using HeldMap = std::map<std::string, std::string>;

}  // namespace

void hold_out_turn_message(const AppState& state, const std::string& session_id, const std::string& message_id) {
  if (!state.chat_runtime_state) return;
  (void)state.chat_runtime_state->held_out_messages.with([&](HeldMap& held) { held[session_id] = message_id; });
}

void release_turn_message(const AppState& state, const std::string& session_id) {
  if (!state.chat_runtime_state) return;
  (void)state.chat_runtime_state->held_out_messages.with([&](HeldMap& held) { held.erase(session_id); });
}

std::optional<std::string> held_out_turn_message(const AppState& state, const std::string& session_id) {
  if (!state.chat_runtime_state) return std::nullopt;
  auto found = state.chat_runtime_state->held_out_messages.with([&](HeldMap& held) -> std::optional<std::string> {
    auto it = held.find(session_id);
    if (it == held.end()) return std::nullopt;
    return it->second;
  });
  return found.ok() ? *found : std::nullopt;
}

void drop_held_out_message(const AppState& state, const std::string& session_id, std::vector<Json>& messages) {
  if (messages.empty()) return;
  std::optional<std::string> id = held_out_turn_message(state, session_id);
  if (!id) return;
  Result<std::optional<ChatMessageRecord>> found =
      with_store(state, [&](const AppStore& store) -> std::optional<ChatMessageRecord> {
        for (const ChatMessageRecord& message : store_list<ChatMessageRecord>(std::as_const(store)))
          if (message.id == *id) return message;
        return std::nullopt;
      });
  if (!found.ok() || !*found) return;
  const Json& last = messages.back();
  if (!last.is_object()) return;
  auto role = last.find("role");
  auto content = last.find("content");
  if (role == last.end() || content == last.end() || !content->is_string()) return;
  if (*role == (*found)->role && content->get_ref<const std::string&>() == (*found)->content) messages.pop_back();
}

}  // namespace zarvo
