// The switch between real subagents and the in-process team run.
#include "subagents/subagent_switch.h"

#include "helpers/json_members.h"

namespace zarvo {

bool real_subagents_enabled(const Json& settings, const Json& metadata) {
  if (auto chosen = json_bool_member(metadata, "useRealSubagents")) return *chosen;
  const Json* experimental = find_member(settings, "experimental");
  if (!experimental) return false;
  return json_bool_member(*experimental, "realSubagentsEnabled").value_or(false);
}

}  // namespace zarvo
