// The two message lists a chat turn starts from: the context sent to the
// model (the session's recent messages, with the resume summary in front
// once older ones were compacted) and the whole history that is written back
// when the turn ends.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

// How many earlier messages a turn sends the model.
inline constexpr size_t kTurnResumeLimit = 10;

struct TurnMessages {
  std::vector<Json> context;
  std::vector<Json> history;
};

// Both lists before the user's input: the context from the resume messages,
// the history from the bundle or else the stored dialog.
Result<TurnMessages> load_turn_messages(AppState& state, const std::optional<std::string>& session_id);
// Both lists with the user's input appended.
Result<TurnMessages> prepare_turn_messages(AppState& state, const std::optional<std::string>& session_id,
                                           const std::string& text, const Json& attachments,
                                           const std::string& protocol, const std::string& model);
// The session's recent messages; never fails (at worst an empty list).
std::vector<Json> session_resume_messages(AppState& state, const std::optional<std::string>& session_id, size_t limit);
// The session's user and assistant messages as {content, role}, oldest first.
Result<std::vector<Json>> stored_dialog_messages(const AppState& state, const std::string& session_id);
// The summary message text of a compacted session; none when it was never compacted.
Result<std::optional<std::string>> session_resume_summary(const AppState& state, const std::string& session_id);
// The session's initial context built from the store alone.
Result<std::vector<Json>> resume_messages_from_store(const AppState& state, const std::string& session_id,
                                                     size_t limit);

}  // namespace zarvo
