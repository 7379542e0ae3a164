// Which actions a runtime mode is offered.
#include <gtest/gtest.h>

#include "tools/action_descriptor.h"

namespace zarvo {
namespace {

TEST(ActionMatchesRuntimeMode, NormalisesModesAndListEntries) {
  struct Case {
    std::optional<std::string> mode;
    std::vector<std::string> listed;
    bool matches;
  };
  const Case cases[] = {
      {std::nullopt, {"team"}, true},
      {"", {"default"}, true},
      {"  chat \n", {"chatroom"}, true},
      {"default", {"team"}, true},
      {"chatroom", {"team"}, true},
      {"Chat", {"team"}, false},
      {"Chat", {"default"}, false},
      {" wander ", {"wander"}, true},
      {"wander", {" wander"}, false},
      {"team", {}, false},
      {"solo", {"team", "solo"}, true},
  };
  for (const auto& c : cases) {
    ActionDescriptor action{"a", c.listed, false};
    EXPECT_EQ(action_matches_runtime_mode(action, c.mode, false), c.matches) << c.mode.value_or("<none>");
  }
}

TEST(ActionMatchesRuntimeMode, ADeferredActionNeverPassesAFilterForDirectActions) {
  ActionDescriptor deferred{"search-only", {"team"}, true};
  EXPECT_FALSE(action_matches_runtime_mode(deferred, "team", false));
  EXPECT_TRUE(action_matches_runtime_mode(deferred, "team", true));
  std::vector<ActionDescriptor> table = {{"a", {"team"}, false}, deferred, {"b", {"wander"}, false}, {"c", {"default"}, false}};
  std::vector<std::string> names;
  for (const auto& a : actions_for_runtime_mode(table, std::nullopt, false)) names.push_back(a.name);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "c"}));
}

}  // namespace
}  // namespace zarvo
