// The plugins' contributions: server file shapes and locations, the record
// each server entry becomes, and the store replacement (marked records only,
// earlier contributions kept when a run fails), with real folders.
#include <gtest/gtest.h>

#include "app_state/store_access.h"
#include "commands/plugin/plugin_contributions.h"
#include "plugins/plugin_folders.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "plugin_fixture.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

RawQuendaPluginManifest writer() {
  RawQuendaPluginManifest manifest;
  manifest.name = "writer";
  return manifest;
}

std::vector<std::string> server_ids(const PluginContributions& found) {
  std::vector<std::string> ids;
  for (const auto& server : found.servers) ids.push_back(server.id);
  return ids;
}

TEST(PluginContributions, ServerFilesTheirShapesAndLocations) {
  testing::TempEnv env;
  fs::path root = env.root() / "p";
  struct Case {
    const char* text;
    std::vector<std::string> ids;
  } cases[] = {
      {R"({"b": {"command": "x"}, "a": {"command": "y"}})", {"plugin:writer@m:a", "plugin:writer@m:b"}},
      {R"({"mcpServers": {"b": {}, "a": {}}, "other": 1})", {"plugin:writer@m:a", "plugin:writer@m:b"}},
      {R"({"mcpServers": "text", "a": {"command": "y"}})", {"plugin:writer@m:a"}},
      {R"({"mcpServers": {}})", {}},
      {R"([{"a": {}}])", {"plugin:writer@m:a"}},
      {R"({"a": 3, "b": {}})", {"plugin:writer@m:b"}},
      {R"(not json)", {}},
  };
  for (const Case& c : cases) {
    testing::write_file(root / "mcp.json", c.text);
    EXPECT_EQ(server_ids(plugin_contributions_of(root, writer(), "writer@m")), c.ids) << c.text;
  }
  // "mcp.json" wins over ".mcp.json"; a named file that is missing gives none.
  testing::write_file(root / "mcp.json", R"({"one": {}})");
  testing::write_file(root / ".mcp.json", R"({"two": {}})");
  EXPECT_EQ(server_ids(plugin_contributions_of(root, writer(), "writer@m")),
            std::vector<std::string>{"plugin:writer@m:one"});
  RawQuendaPluginManifest named = writer();
  named.mcp_servers = "servers/missing.json";
  EXPECT_TRUE(plugin_contributions_of(root, named, "writer@m").servers.empty());
  fs::remove(root / "mcp.json");
  EXPECT_EQ(server_ids(plugin_contributions_of(root, writer(), "writer@m")),
            std::vector<std::string>{"plugin:writer@m:two"});

  // The zarvo base without oauth gets the mark inside; dot paths only for "./".
  testing::write_file(root / "mcp.json",
                      R"({"s": {"zarvo": {"policy": "ask"}, "command": "../up", "args": ["plain", "./x"]}})");
  McpServerRecord s = plugin_contributions_of(root, writer(), "writer@m").servers.at(0);
  EXPECT_EQ(s.oauth, Json::parse(R"({"policy": "ask", "zarvo": {"pluginId": "writer@m", "pluginName": "writer"}})"));
  EXPECT_EQ(s.command, "../up");
  EXPECT_EQ(s.args, (std::vector<std::string>{"plain", (root / "x").string()}));

  // A file named "skills" gives no skills.
  testing::write_file(root / "skills", "not a folder");
  EXPECT_TRUE(plugin_contributions_of(root, writer(), "writer@m").skills.empty());
}

TEST(PluginContributions, RunsReplaceOnlyMarkedRecordsAndKeepThemOnFailure) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  fs::path root = env.root() / "writer";
  testing::write_writer_plugin(root);
  McpServerRecord user;
  user.id = "mine";
  user.name = "writer__a";
  user.transport = "stdio";
  ASSERT_TRUE(change_store(*state, [&](AppStore& store) {
    store_list<McpServerRecord>(store).push_back(user);
    return true;
  }));
  QuendaPluginIndex index;
  index.plugins["writer@local"] = QuendaPluginIndexEntry{true, "local", "local", "1", "1", root.string(), {}, {}};
  ASSERT_TRUE(write_plugin_index(*state, index));
  auto servers = [&] { return *with_store(*state, [](const AppStore& s) { return store_list<McpServerRecord>(s); }); };

  ASSERT_TRUE(collect_plugin_contributions(*state));
  ASSERT_TRUE(collect_plugin_contributions(*state));  // a second run leaves no duplicates
  auto after = servers();
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0].id, "mine");  // the user's own record stays first, beside the plugin's of the same name
  EXPECT_EQ(after[1].id, "plugin:writer@local:a");

  // A broken enabled manifest fails the run; the earlier contributions stay.
  testing::write_file(root / ".zarvo-plugin" / "plugin.json", "{");
  auto failed = collect_plugin_contributions(*state);
  EXPECT_TRUE(failed.error().starts_with("failed to parse plugin manifest: ")) << failed.error();
  EXPECT_EQ(servers().size(), 3u);

  // With no enabled plugin every marked record goes, and only those.
  index.plugins["writer@local"].enabled = false;
  ASSERT_TRUE(write_plugin_index(*state, index));
  Json run = *collect_plugin_contributions(*state);
  EXPECT_EQ(run, Json::parse(R"({"success": true, "pluginIds": [], "skills": 0, "mcpServers": 0})"));
  ASSERT_EQ(servers().size(), 1u);
  EXPECT_EQ(servers()[0].id, "mine");
}

}  // namespace
}  // namespace zarvo
