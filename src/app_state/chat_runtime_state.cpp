// The chat runtime registry the state holds, and its plain reads.
#include "app_state/chat_runtime_state.h"

#include "app_state/app_state.h"

namespace zarvo {

namespace {
using EntryMap = std::map<std::string, ChatRuntimeEntry>;
}  // namespace

std::shared_ptr<ChatRuntimeState> make_chat_runtime_state() { return std::make_shared<ChatRuntimeState>(); }

bool chat_runtime_status(const AppState& state, const std::string& session_id) {
  if (!state.chat_runtime_state) return false;
  auto found = state.chat_runtime_state->entries.with([&](EntryMap& entries) {
    auto it = entries.find(session_id);
    return it != entries.end() && it->second.cancel_requested;
  });
  return found.ok() && *found;
}

std::optional<ChatRuntimeEntry> chat_runtime_entry_copy(const AppState& state, const std::string& session_id) {
  if (!state.chat_runtime_state) return std::nullopt;
  auto found = state.chat_runtime_state->entries.with([&](EntryMap& entries) -> std::optional<ChatRuntimeEntry> {
    auto it = entries.find(session_id);
    if (it == entries.end()) return std::nullopt;
    return it->second;
  });
  return found.ok() ? *found : std::nullopt;
}

void remove_chat_runtime_entry(AppState& state, const std::string& session_id) {
  if (!state.chat_runtime_state) return;
  (void)state.chat_runtime_state->entries.with([&](EntryMap& entries) { entries.erase(session_id); });
}

}  // namespace zarvo
