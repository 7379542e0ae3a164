// The registry of running chat generations, one entry per session: whether a
// generation runs, the reply produced so far, its last failure and whether
// the user asked it to stop. The state holds it; streamed model requests and
// turn loops read the stop mark between chunks and rounds, and write the
// entries through llm_transport/chat_runtime_entries.h. Never saved; empty at
// start.
//
// Lock order: this registry's lock may be held while the store lock is taken
// (a trace line can reach the store's debug log), never the reverse.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/lock.h"

namespace zarvo {

struct AppState;

struct ChatRuntimeEntry {
  std::string session_id;
  bool is_processing = false;
  std::string partial_response;
  uint64_t updated_at = 0;
  // The last failure; "cancelled" after a cancel.
  std::optional<std::string> error;
  // Set by a cancel, cleared only by the next begin.
  bool cancel_requested = false;
  // The reply text the window was sent in this turn (its rounds a paragraph
  // apart): what a stopped turn keeps. Only the next begin clears it.
  std::string shown_response;
};

struct ChatRuntimeState {
  Guarded<std::map<std::string, ChatRuntimeEntry>> entries{broken_lock_text("chat runtime state")};
  // Per session, the user message a chat send stored before its turn; the
  // turn reads the session's dialog without it, since the turn adds the
  // user's input itself.
  Guarded<std::map<std::string, std::string>> held_out_messages{broken_lock_text("chat runtime state")};
};

// A new, empty registry (no generation running).
std::shared_ptr<ChatRuntimeState> make_chat_runtime_state();

// The entry's cancel mark; false without an entry or with a broken lock.
bool chat_runtime_status(const AppState& state, const std::string& session_id);
// A copy of the session's entry; none when absent or the lock is broken.
std::optional<ChatRuntimeEntry> chat_runtime_entry_copy(const AppState& state, const std::string& session_id);
// Drops a session's entry (the store-change epilogue of pruned sessions); a
// broken lock is skipped.
void remove_chat_runtime_entry(AppState& state, const std::string& session_id);

}  // namespace zarvo
