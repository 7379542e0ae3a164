// The plugins home, the installed-plugin index, enabled plugins and the
// summaries of installed plugins, against real folders of a temporary home.
#include <gtest/gtest.h>

#include <string>

#include "plugins/plugin_folders.h"
#include "plugins/plugin_summary.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

struct PluginHome : ::testing::Test {
  testing::TempEnv env;
  std::unique_ptr<AppState> state = testing::make_test_app_state(env, Json::object());
  fs::path home = env.app_data() / "quenda-plugins";

  void write_index(const std::string& text) { testing::write_file(home / "index.json", text); }
  QuendaPluginIndex index() {
    auto read = read_plugin_index(*state);
    EXPECT_TRUE(read) << read.error();
    return read ? *read : QuendaPluginIndex{};
  }
};

const char kEntry[] =
    R"({"enabled": true, "activeVersion": "1.0.0", "marketplace": "local", "installedAt": "1", "updatedAt": "2",
        "root": "/nowhere"})";

TEST_F(PluginHome, ReadingTheIndex) {
  EXPECT_TRUE(index().plugins.empty());
  EXPECT_TRUE(fs::is_directory(home));
  EXPECT_FALSE(fs::exists(home / "index.json"));

  write_index(std::string(R"({"schemaVersion": 7, "plugins": {"a@local": )") + kEntry + "}}");
  QuendaPluginIndex read = index();
  EXPECT_EQ(read.schema_version, 1u);
  ASSERT_EQ(read.plugins.size(), 1u);
  const QuendaPluginIndexEntry& entry = read.plugins.at("a@local");
  EXPECT_TRUE(entry.enabled);
  EXPECT_EQ(entry.root, "/nowhere");
  EXPECT_TRUE(entry.granted_capabilities.empty() && entry.approval_required.empty());

  // The array forms read like the objects.
  write_index(R"([1, {"a@local": [false, "1.0.0", "local", "1", "2", "/r"]}])");
  read = index();
  ASSERT_EQ(read.plugins.size(), 1u);
  EXPECT_FALSE(read.plugins.at("a@local").enabled);
  EXPECT_EQ(read.plugins.at("a@local").root, "/r");

  // Anything wrong anywhere empties the whole index.
  for (std::string text :
       {std::string(R"({"plugins": {}})"),
        std::string(R"({"schemaVersion": 1, "plugins": {"a@local": )") + kEntry +
            R"(, "b@local": {"enabled": true, "activeVersion": "1", "marketplace": "local",
                               "installedAt": "1", "updatedAt": "2"}}})",
        std::string(R"({"schemaVersion": 1, "plugins": {"a@local": [false, "1", "local", "1", "2"]}})"),
        std::string(R"({"schemaVersion": 1, "plugins": {"a@local": [false, "1", "local", "1", "2", "/r", [], [], 1]}})"),
        std::string(R"({"schemaVersion": 1, "plugins": {"a@local": )") + kEntry + R"(}, "schemaVersion": 1})",
        std::string(R"({"schemaVersion": null, "plugins": {}})"), std::string(R"({"schemaVersion": 1, "plugins": []})"),
        std::string("not json")}) {
    write_index(text);
    EXPECT_TRUE(index().plugins.empty()) << text;
  }
}

TEST_F(PluginHome, WritingTheIndex) {
  QuendaPluginIndex written;
  written.schema_version = 7;
  QuendaPluginIndexEntry entry{.enabled = false,
                               .active_version = "local",
                               .marketplace = "local",
                               .installed_at = "10",
                               .updated_at = "20",
                               .root = "/r",
                               .granted_capabilities = {"media.read"}};
  written.plugins["zeta@local"] = entry;
  written.plugins["Alpha@local"] = entry;
  ASSERT_TRUE(write_plugin_index(*state, written));
  // Each entry's keys and the ids in byte order ("A" before "z").
  auto entry_text = [](const std::string& id) {
    return "    \"" + id +
           "\": {\n"
           "      \"activeVersion\": \"local\",\n"
           "      \"approvalRequired\": [],\n"
           "      \"enabled\": false,\n"
           "      \"grantedCapabilities\": [\n"
           "        \"media.read\"\n"
           "      ],\n"
           "      \"installedAt\": \"10\",\n"
           "      \"marketplace\": \"local\",\n"
           "      \"root\": \"/r\",\n"
           "      \"updatedAt\": \"20\"\n"
           "    }";
  };
  EXPECT_EQ(testing::read_file(home / "index.json"), "{\n  \"plugins\": {\n" + entry_text("Alpha@local") + ",\n" +
                                                         entry_text("zeta@local") +
                                                         "\n  },\n  \"schemaVersion\": 1\n}");
  EXPECT_EQ(index().plugins.size(), 2u);
}

TEST_F(PluginHome, AnUnreadableIndexIsMovedAsideBeforeTheNextWrite) {
  write_index(R"({"schemaVersion": 1, "plugins": {"a@local": {"enabled": "yes"}}})");
  EXPECT_TRUE(index().plugins.empty());
  ASSERT_TRUE(write_plugin_index(*state, QuendaPluginIndex{}));
  int aside = 0;
  for (const auto& item : fs::directory_iterator(home)) {
    std::string name = item.path().filename().string();
    if (name.rfind("index.json.corrupt-", 0) == 0) {
      ++aside;
      EXPECT_EQ(testing::read_file(item.path()), R"({"schemaVersion": 1, "plugins": {"a@local": {"enabled": "yes"}}})");
    }
  }
  EXPECT_EQ(aside, 1);
  // A good index is replaced, not moved aside.
  ASSERT_TRUE(write_plugin_index(*state, QuendaPluginIndex{}));
  aside = 0;
  for (const auto& item : fs::directory_iterator(home))
    aside += item.path().filename().string().rfind("index.json.", 0) == 0;
  EXPECT_EQ(aside, 1);
}

TEST_F(PluginHome, PluginIdsAndDataFolders) {
  auto dir = plugin_data_dir(*state, "my-tool@market");
  ASSERT_TRUE(dir) << dir.error();
  EXPECT_EQ(*dir, home / "data" / "my-tool__market");
  EXPECT_TRUE(fs::is_directory(*dir));
  EXPECT_EQ(plugins_cache_dir(*state).value(), home / "cache");
  EXPECT_TRUE(fs::is_directory(home / "cache"));

  struct Case {
    std::string id;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {"my-tool", "plugin id must use `<name>@<marketplace>`"},
           {"my tool@market", "plugin name only allows ASCII letters, digits, `-`, and `_`"},
           {"a@b@c", "plugin name only allows ASCII letters, digits, `-`, and `_`"},
           {" a@b", "plugin name only allows ASCII letters, digits, `-`, and `_`"},
           {"a@b ", "plugin marketplace only allows ASCII letters, digits, `-`, and `_`"},
           {"@b", "plugin name must not be empty"},
           {"a@", "plugin marketplace must not be empty"},
       }) {
    Status status = validate_plugin_id(c.id);
    ASSERT_FALSE(status) << c.id;
    EXPECT_EQ(status.error(), c.error) << c.id;
    EXPECT_EQ(plugin_data_dir(*state, c.id).error(), c.error);
  }
  EXPECT_FALSE(fs::exists(home / "data" / "my-tool"));
}

TEST_F(PluginHome, SummariesAndEnabledPlugins) {
  fs::path broken = env.root() / "broken";
  fs::create_directories(broken);
  QuendaPluginIndexEntry broken_entry{.enabled = false,
                                      .active_version = "2.0",
                                      .marketplace = "community",
                                      .installed_at = "1",
                                      .updated_at = "2",
                                      .root = broken.string(),
                                      .granted_capabilities = {"media.read"},
                                      .approval_required = {"ai.skill"}};
  QuendaPluginSummary summary = build_plugin_summary(*state, "broken@community", broken_entry);
  Json value = record_to_value(summary);
  EXPECT_EQ(value.size(), 21u);
  EXPECT_EQ(value,
            Json::parse(R"({"id": "broken@community", "name": "broken", "displayName": "broken",
      "version": "2.0", "description": null, "enabled": false, "marketplace": "community", "installedAt": "1",
      "updatedAt": "2", "root": ")" +
                        broken.string() + R"(", "dataDir": ")" + (home / "data" / "broken__community").string() + R"(",
      "capabilities": ["media.read"], "approvalRequired": ["ai.skill"], "uiSlots": [], "mcpServersPath": null,
      "skillsPath": null, "actionsPath": null, "mediaPath": null, "homeWidgets": 0, "homeQuickActions": 0,
      "error": "missing .zarvo-plugin/plugin.json"})"));

  fs::path writer = env.root() / "writer";
  testing::write_file(writer / ".zarvo-plugin" / "plugin.json", R"({
      "name": "writer", "description": "d", "skills": "./skills", "mcpServers": "./mcp.json",
      "ui": {"settings": "./s.html", "home": "./h.html"},
      "interface": {"displayName": "   "},
      "permissions": {"capabilities": ["ui.home", "media.read"]},
      "home": {"widgets": [{"id": "a", "title": "A", "kind": "list"}, {"id": "b", "title": "B", "kind": "metric"}],
               "sidebarSections": [{"id": "c", "title": "C", "kind": "list"}],
               "quickActions": [{"id": "x", "label": "X"}, {"id": "y", "label": "Y"}, {"id": "z", "label": "Z"}]}})");
  QuendaPluginIndexEntry entry{.enabled = true,
                               .active_version = "9",
                               .marketplace = "local",
                               .installed_at = "1",
                               .updated_at = "2",
                               .root = writer.string(),
                               .granted_capabilities = {"other.thing"}};
  summary = build_plugin_summary(*state, "writer@local", entry);
  EXPECT_EQ(summary.name, "writer");
  EXPECT_EQ(summary.display_name, "writer");
  EXPECT_EQ(summary.version, "local");
  EXPECT_EQ(summary.description, "d");
  EXPECT_EQ(summary.capabilities, (std::vector<std::string>{"ui.home", "media.read"}));
  EXPECT_EQ(summary.ui_slots, (std::vector<std::string>{"home", "settings"}));
  EXPECT_EQ(summary.skills_path, (writer / "skills").string());
  EXPECT_EQ(summary.mcp_servers_path, (writer / "mcp.json").string());
  EXPECT_EQ(summary.media_path, std::nullopt);
  EXPECT_EQ(summary.home_widgets, 3u);
  EXPECT_EQ(summary.home_quick_actions, 3u);
  EXPECT_EQ(summary.error, std::nullopt);

  QuendaPluginIndex written;
  written.plugins["broken@community"] = broken_entry;
  written.plugins["writer@local"] = entry;
  ASSERT_TRUE(write_plugin_index(*state, written));
  auto enabled = list_enabled_plugins(*state);
  ASSERT_TRUE(enabled) << enabled.error();
  ASSERT_EQ(enabled->size(), 1u);
  EXPECT_EQ((*enabled)[0].id, "writer@local");
  EXPECT_EQ((*enabled)[0].manifest.name, "writer");
  written.plugins["broken@community"].enabled = true;
  ASSERT_TRUE(write_plugin_index(*state, written));
  enabled = list_enabled_plugins(*state);
  ASSERT_FALSE(enabled);
  EXPECT_EQ(enabled.error(), "missing .zarvo-plugin/plugin.json");
}

TEST_F(PluginHome, RemovingPaths) {
  EXPECT_TRUE(remove_plugin_path(env.root() / "none"));
  fs::path tree = env.root() / "tree";
  testing::write_file(tree / "a" / "b.txt", "x");
  fs::path outside = env.root() / "outside";
  testing::write_file(outside / "keep.txt", "k");
  fs::create_directory_symlink(outside, tree / "link");
  EXPECT_TRUE(remove_plugin_path(tree));
  EXPECT_FALSE(fs::exists(tree));
  EXPECT_EQ(testing::read_file(outside / "keep.txt"), "k");
  EXPECT_EQ(failure_reply_value("boom"), Json::parse(R"({"success": false, "error": "boom"})"));
}

}  // namespace
}  // namespace zarvo
