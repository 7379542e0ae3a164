// Reading and updating running chat generations' entries.
#include "chat/chat_runtime_entries.h"

#include "app_state/app_state.h"
#include "helpers/time_ids.h"

namespace zarvo {

uint8_t chat_runtime_status(const AppState& state, const std::string& session_id) {
  if (!state.chat_runtime_state) return 0;
  auto found = state.chat_runtime_state->entries.with([&](std::map<std::string, ChatRuntimeEntry>& entries) -> uint8_t {
    auto it = entries.find(session_id);
    return it == entries.end() ? 0 : it->second.cancel;
  });
  return found.ok() ? *found : 0;
}

Status update_chat_runtime_entry(const AppState& state, const std::string& session_id, int status,
                                 std::optional<std::string> detail, std::optional<std::string> note) {
  if (!state.chat_runtime_state) return ok_status();
  auto done = state.chat_runtime_state->entries.with([&](std::map<std::string, ChatRuntimeEntry>& entries) {
    ChatRuntimeEntry& entry = entries[session_id];
    entry.status = status;
    entry.detail = std::move(detail);
    entry.note = std::move(note);
    entry.updated_at = now_millis();
  });
  if (!done.ok()) return std::move(done).take_error();
  return ok_status();
}

std::shared_ptr<ChatRuntimeState> make_chat_runtime_state() { return std::make_shared<ChatRuntimeState>(); }

void remove_chat_runtime_entry(AppState& state, const std::string& session_id) {
  if (!state.chat_runtime_state) return;
  (void)state.chat_runtime_state->entries.with(
      [&](std::map<std::string, ChatRuntimeEntry>& entries) { entries.erase(session_id); });
}

}  // namespace zarvo
