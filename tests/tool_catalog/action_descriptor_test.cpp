// Which actions a runtime mode is offered.
#include <gtest/gtest.h>

#include "tools/catalog/action_descriptor.h"

namespace zarvo {
namespace {

TEST(ActionMatchesRuntimeMode, NormalisesModesAndListEntries) {
  struct Case {
    std::optional<std::string_view> mode;
    std::vector<std::string_view> listed;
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
      {"image_generation", {"image-generation"}, false},
      {"\xE3\x80\x80team\xC2\xA0", {"team"}, true},  // Unicode white space around
  };
  for (const auto& c : cases) {
    ActionDescriptor action{.name = "a", .runtime_modes = c.listed};
    EXPECT_EQ(action_matches_runtime_mode(action, c.mode, false), c.matches) << c.mode.value_or("<none>");
  }
}

TEST(ActionMatchesRuntimeMode, ADeferredActionNeverPassesAFilterForDirectActions) {
  static constexpr std::string_view kTeam[] = {"team"};
  static constexpr std::string_view kWander[] = {"wander"};
  static constexpr std::string_view kDefault[] = {"default"};
  const ActionDescriptor deferred{.name = "search-only", .runtime_modes = kTeam, .deferred = true};
  EXPECT_FALSE(action_matches_runtime_mode(deferred, "team", false));
  EXPECT_TRUE(action_matches_runtime_mode(deferred, "team", true));
  const ActionDescriptor table[] = {{.name = "a", .runtime_modes = kTeam},
                                    deferred,
                                    {.name = "b", .runtime_modes = kWander},
                                    {.name = "c", .runtime_modes = kDefault}};
  std::vector<std::string_view> names;
  for (const auto& a : actions_for_runtime_mode(table, std::nullopt, false)) names.push_back(a.name);
  EXPECT_EQ(names, (std::vector<std::string_view>{"a", "c"}));
}

}  // namespace
}  // namespace zarvo
