// The required task actions of a session's metadata.
#include "session/required_task_actions.h"

#include <array>
#include <string_view>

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

bool task_hints_present(Json& metadata) {
  static constexpr auto kTaskHintKeys = std::to_array<std::string_view>({
      "taskHints",
      "intent",
      "platform",
      "taskType",
      "formatTarget",
      "executionProfile",
      "artifactType",
      "writeTarget",
      "requiredSkill",
      "allowedTools",
      "allowedAppCliActions",
      "allowedOperateActions",
      "allowedWriteTargets",
      "saveSubdir",
      "deferredDiscovery",
      "teamEscalation",
      "sourcePlatform",
      "sourceNoteId",
      "sourceMode",
      "sourceTitle",
      "sourceManuscriptPath",
      "forceMultiAgent",
      "forceLongRunningTask",
  });
  if (!metadata.is_object()) return false;
  bool found = false;
  for (std::string_view key : kTaskHintKeys) found = metadata.erase(std::string(key)) > 0 || found;
  return found;
}

}  // namespace zarvo
