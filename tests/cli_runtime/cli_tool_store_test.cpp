// Tools and manifests over a real store: the command lookup's id order,
// upserts kept sorted, one manifest per tool, exact matching and the
// candidate probe stopping at the first match.
#include <gtest/gtest.h>

#include "app_state/store_access.h"
#include "cli_runtime/cli_tool_store.h"
#include "cli_runtime/detector.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

CliToolRecord tool(std::string id, std::string name, std::string executable) {
  CliToolRecord t;
  t.id = std::move(id);
  t.name = std::move(name);
  t.executable = std::move(executable);
  return t;
}

class CliToolLists : public ::testing::Test {
 protected:
  void SetUp() override { state = testing::make_test_app_state(env, Json::object()); }
  testing::TempEnv env;
  std::unique_ptr<AppState> state;
};

TEST_F(CliToolLists, UpsertKeepsIdOrderAndCommandLookupTakesTheFirstId) {
  ASSERT_TRUE(store_cli_tool(*state, tool("cli-tool-b", "x", "bee")).ok());
  ASSERT_TRUE(store_cli_tool(*state, tool("cli-tool-a", "ay", "x")).ok());
  ASSERT_TRUE(store_cli_tool(*state, tool("cli-tool-c", "c", "c")).ok());
  ASSERT_TRUE(store_cli_tool(*state, tool("cli-tool-b", "x", "bee2")).ok());  // replaced in place
  auto tools = list_cli_tools(*state).value();
  ASSERT_EQ(tools.size(), 3u);
  EXPECT_EQ(tools[0].id, "cli-tool-a");
  EXPECT_EQ(tools[1].executable, "bee2");
  EXPECT_EQ(tools[2].id, "cli-tool-c");
  // "x" is b's name and a's executable: a's id sorts first.
  EXPECT_EQ(find_cli_tool_by_command(*state, "x").value()->id, "cli-tool-a");
  EXPECT_FALSE(find_cli_tool_by_command(*state, " x").value().has_value());
  EXPECT_FALSE(find_cli_tool(*state, "cli-tool-a ").value().has_value());
  EXPECT_EQ(take_tool_by_id(tools, "cli-tool-c")->name, "c");
  EXPECT_FALSE(take_tool_by_id(tools, "cli-tool-z").has_value());
}

TEST_F(CliToolLists, AToolKeepsOneManifest) {
  CliToolManifestRecord first;
  first.id = "m1";
  first.tool_id = "cli-tool-b";
  CliToolManifestRecord other = first;
  other.id = "m0";
  other.tool_id = "cli-tool-a";
  CliToolManifestRecord renamed = first;
  renamed.id = "m2";
  for (const auto& m : {first, other, renamed}) ASSERT_TRUE(store_tool_manifest(*state, m).ok());
  auto count = with_store(*state, [](const AppStore& s) { return store_list<CliToolManifestRecord>(s); }).value();
  ASSERT_EQ(count.size(), 2u);
  EXPECT_EQ(count[0].tool_id, "cli-tool-a");
  EXPECT_EQ(find_tool_manifest(*state, "cli-tool-b").value()->id, "m2");
  EXPECT_FALSE(find_tool_manifest(*state, "cli-tool-c").value().has_value());
  EXPECT_FALSE(find_cli_environment_or_none(*state, "cli-env-none").has_value());
}

TEST(CliToolCandidates, FirstCandidateWithTheIdWins) {
  const CliVariables vars{{"PATH", "/nonexistent"}};
  const std::string want = cli_tool_id_from_name("rg");
  EXPECT_EQ(probe_candidates_for_tool_id({"fd", "rg", "rg"}, vars, nullptr, want), "rg");
  EXPECT_FALSE(probe_candidates_for_tool_id({"fd", "bat"}, vars, nullptr, want).has_value());
  EXPECT_FALSE(probe_candidates_for_tool_id({}, vars, nullptr, want).has_value());
}

}  // namespace
}  // namespace zarvo
