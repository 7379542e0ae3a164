// A chat session a send or a runner is about to use: found or created in the
// store, loaded whole from its file first, stamped and marked for the writer.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/result.h"
#include "records/chat_records.h"

namespace zarvo {

struct AppState;

// The session with this id (created when unknown; a new "session-<ms>" one
// without an id), `adjust` applied to it, its updatedAt stamped; its id out.
// A session known only from its file gets its rows back first, so a turn
// reads and appends to its whole history.
Result<std::string> ensure_chat_session(AppState& state, const std::optional<std::string>& session_id,
                                        const std::optional<std::string>& title,
                                        const std::function<void(ChatSessionRecord&)>& adjust = {});

}  // namespace zarvo
