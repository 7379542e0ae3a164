// What the turn loops share while a turn runs: the canonical form of a
// call's arguments, the loop-guard checkpoint, the required steps not yet
// done, a call's normalised action and trace label, and the chat runtime
// entry of a finished generation.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "events/runtime_payloads.h"
#include "json/json_write.h"
#include "session/session_turn_facts.h"

namespace zarvo {

struct AppState;

// Which required steps a turn has done, in the order of the requirements.
struct RequiredStepProgress {
  bool source_read = false;
  bool profile_read = false;
  bool manuscript_saved = false;
  bool speech_generated = false;
};

// Objects with their keys in ascending byte order at every level.
Json canonical_json_copy(const Json& value);
// A "chat.loop_guard" checkpoint with the reason and the round's digests;
// nothing without a session.
void record_loop_guard_finalization(const AppState& app, const std::optional<std::string>& session_id,
                                    const std::string& reason,
                                    const std::vector<InteractiveToolOutcomeDigest>& outcomes);
// The texts of the required steps not yet done, in fixed order.
std::vector<std::string> pending_required_actions(const SessionTaskRequirements& requirements,
                                                  const RequiredStepProgress& progress);
// The `action` text with only its ASCII letters and digits, lower-cased.
std::string tool_args_action(const Json& arguments);
// Appends (key, value) unless an entry already has this key.
void push_unique_pair(std::vector<std::pair<std::string, std::string>>& pairs, const std::string& key,
                      const std::string& value);
// "Interactive tool call: <tool>", with " · <action>" when the call names one.
std::string tool_call_trace_label(const std::string& tool_name, const Json& arguments);
// Marks the session's generation as stopped with its reply and error text;
// nothing without a session.
void update_chat_runtime_state(const AppState& state, const std::optional<std::string>& session_id,
                               const std::string& reply, const std::optional<std::string>& error);

}  // namespace zarvo
