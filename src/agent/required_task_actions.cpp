// The required task actions of a session's metadata.
#include "agent/required_task_actions.h"

#include "session/session_turn_facts.h"

namespace zarvo {

bool has_required_task_actions(const Json& metadata) {
  if (metadata.is_object()) {
    auto hints = metadata.find("taskHints");
    if (hints != metadata.end() && hints->is_object()) {
      for (const char* key : {"requireSourceRead", "requireProfileRead", "requireSave", "requireVoiceSpeech"}) {
        auto flag = hints->find(key);
        if (flag != hints->end() && flag->is_boolean() && flag->get<bool>()) return true;
      }
    }
  }
  return is_generation_agent_context(&metadata);
}

}  // namespace zarvo
