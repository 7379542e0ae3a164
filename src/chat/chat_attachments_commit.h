// Marking the chat attachments a send used as committed to its session. No
// attachment is staged in this build yet, so there is nothing to commit.
#pragma once

#include <optional>
#include <string>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

// Success: nothing is staged, so nothing changes.
Status commit_chat_attachments(AppState& state, const std::optional<Json>& attachments, const std::string& session_id);

}  // namespace zarvo
