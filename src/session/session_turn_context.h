// The session facts a chat generation reads before it starts: the session's
// context type and whether it is still fresh.
#pragma once

#include <string>

#include "core/result.h"

namespace zarvo {

struct AppState;
struct AppStore;

struct SessionTurnContext {
  std::string context_type;
  bool fresh = false;
};

// True while the session has no assistant message and fewer than two messages
// in all. The caller holds the store.
bool is_fresh_session(const AppStore& store, const std::string& session_id);

// Both facts under the store lock ("状态锁已损坏" when it is broken).
Result<SessionTurnContext> read_session_turn_context(const AppState& state, const std::string& session_id);

}  // namespace zarvo
