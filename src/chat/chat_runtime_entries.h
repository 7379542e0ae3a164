// The entries of running chat generations, one per session: what the
// generation is doing and whether the user asked it to stop. The streamed
// model request reads the stop request between waits for the next chunk.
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
  int status = 0;
  std::optional<std::string> detail;
  std::optional<std::string> note;
  // Non-zero once the user asked the generation to stop.
  uint8_t cancel = 0;
  int64_t updated_at = 0;
};

struct ChatRuntimeState {
  Guarded<std::map<std::string, ChatRuntimeEntry>> entries{broken_lock_text("chat runtime state")};
};

// The entry's stop byte; 0 without an entry, a state or a sound lock.
// A new, empty state (no generation running).
std::shared_ptr<ChatRuntimeState> make_chat_runtime_state();
// Drops a session's entry; a broken lock is skipped silently.
void remove_chat_runtime_entry(AppState& state, const std::string& session_id);

uint8_t chat_runtime_status(const AppState& state, const std::string& session_id);
// Sets status, detail, note and the update time ("chat runtime state lock
// 已损坏" when the lock is broken). A session without an entry gets one.
Status update_chat_runtime_entry(const AppState& state, const std::string& session_id, int status,
                                 std::optional<std::string> detail, std::optional<std::string> note);

}  // namespace zarvo
