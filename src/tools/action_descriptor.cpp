// Which rows of an action table a runtime mode is offered.
#include "tools/action_descriptor.h"

#include "helpers/text_basics.h"

namespace zarvo {

namespace {

// The chat-like modes all run the team toolset.
std::string normalized_runtime_mode(const std::optional<std::string>& runtime_mode) {
  if (!runtime_mode) return "team";
  std::string mode = trim_text(*runtime_mode);
  if (mode.empty() || mode == "chat" || mode == "default" || mode == "chatroom") return "team";
  return mode;
}

}  // namespace

bool action_matches_runtime_mode(const ActionDescriptor& action, const std::optional<std::string>& runtime_mode,
                                 bool deferred) {
  if (action.deferred != deferred) return false;
  const std::string mode = normalized_runtime_mode(runtime_mode);
  for (const auto& entry : action.runtime_modes) {
    std::string_view listed = (entry == "default" || entry == "chatroom") ? std::string_view("team") : entry;
    if (listed == mode) return true;
  }
  return false;
}

std::vector<ActionDescriptor> actions_for_runtime_mode(const std::vector<ActionDescriptor>& table,
                                                       const std::optional<std::string>& runtime_mode, bool deferred) {
  std::vector<ActionDescriptor> offered;
  for (const auto& action : table)
    if (action_matches_runtime_mode(action, runtime_mode, deferred)) offered.push_back(action);
  return offered;
}

}  // namespace zarvo
