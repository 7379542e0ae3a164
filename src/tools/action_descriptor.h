// One row of a static action table of the tool catalog, and the test that
// decides whether the row is offered in a runtime mode.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo {

struct ActionDescriptor {
  std::string name;
  // Runtime modes the action is offered in; "default" and "chatroom" mean "team".
  std::vector<std::string> runtime_modes;
  // Reached only through tool search.
  bool deferred = false;
};

// Whether the action is offered in `runtime_mode` (absent, blank, "chat",
// "default" and "chatroom" mean "team") with the wanted deferred flag.
bool action_matches_runtime_mode(const ActionDescriptor& action, const std::optional<std::string>& runtime_mode,
                                 bool deferred);

// The rows of `table` offered in the runtime mode, in table order.
std::vector<ActionDescriptor> actions_for_runtime_mode(const std::vector<ActionDescriptor>& table,
                                                       const std::optional<std::string>& runtime_mode, bool deferred);

}  // namespace zarvo
