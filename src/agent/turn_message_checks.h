// Checks and notes a turn loop applies to its message list and tool rounds:
// the request list never carries a tool result without the call it answers,
// the reply a turn gets when the model stops after tools without final text,
// and the note telling the model which skills a round activated.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "events/runtime_payloads.h"
#include "json/json_write.h"

namespace zarvo {

// Nothing when every tool message answers a call announced earlier in the
// list; else the error text that ends the turn.
std::optional<std::string> validate_turn_messages(const std::vector<Json>& messages);

// One executed call of a round: arguments key-sorted, result on one line
// cut to 240 characters.
InteractiveToolOutcomeDigest build_tool_outcome_digest(const std::string& tool_name, const Json& arguments,
                                                       const std::string& result_text, bool success);

// The first three successes of the last round as a reply; none without one.
std::optional<std::string> tool_closing_note(const std::vector<InteractiveToolOutcomeDigest>& last_round);

struct ActivatedSkillNote {
  std::string name;
  bool persisted_to_session = false;
};
// The "系统状态更新" note of a round's skill activations; none for no skills.
std::optional<std::string> skill_activation_note(const std::vector<ActivatedSkillNote>& skills);

}  // namespace zarvo
