// The registry of running chat generations, one entry per session: whether a
// generation runs, the reply produced so far, its last failure and whether
// the user asked it to stop. Streamed model requests and turn loops read the
// stop mark between chunks and rounds. Never saved; empty at start.
//
// Lock order: this registry's lock may be held while the store lock is taken
// (a trace line can reach the store's debug log), never the reverse.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/lock.h"
#include "json/json_write.h"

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

// A fresh processing entry, replacing any earlier one (which clears a cancel).
Status begin_chat_runtime_entry(const AppState& state, const std::string& session_id);
// Replaces the entry with the given flag, text and error, keeping its cancel
// mark; creates it when absent.
Status update_chat_runtime_entry(const AppState& state, const std::string& session_id, bool processing,
                                 std::string partial_response, std::optional<std::string> error);
// The streaming form of an update with processing on and no error: the
// partial text becomes `piece` when `first_piece`, else grows by `piece`.
// Each call costs the length of its piece, not of the whole reply.
Status stream_chat_runtime_partial(const AppState& state, const std::string& session_id, std::string_view piece,
                                   bool first_piece);
// Marks a cancel: not processing, error "cancelled", the cancel mark set and
// the partial text kept; creates the entry when absent.
Status end_chat_runtime_entry(const AppState& state, const std::string& session_id);
// The entry's cancel mark; false without an entry or with a broken lock.
bool chat_runtime_status(const AppState& state, const std::string& session_id);
// A copy of the session's entry; none when absent or the lock is broken.
std::optional<ChatRuntimeEntry> chat_runtime_entry_copy(const AppState& state, const std::string& session_id);
// Drops a session's entry (the store-change epilogue of pruned sessions); a
// broken lock is skipped.
void remove_chat_runtime_entry(AppState& state, const std::string& session_id);

// The entry as the front end sees it: its six fields under their camelCase
// names, `error` null while none.
Json chat_runtime_entry_to_value(const ChatRuntimeEntry& entry);

// Whether an update writes its trace line, judged against the entry it
// replaces: always without one, when the processing flag or the error
// changed, else only when the partial text stops being empty.
bool runtime_update_should_log(const ChatRuntimeEntry* previous, const ChatRuntimeEntry& next);
// The trace line of an update: processing, the partial text's character
// count, whether it has any, and the error ("none").
std::string runtime_update_trace_line(const ChatRuntimeEntry& entry);

}  // namespace zarvo
