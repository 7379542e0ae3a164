// Installing plugins from folders and ZIP archives, enabling, previewing and
// removing them, with real folders and archives of a temporary home.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "app_state/store_access.h"
#include "helpers/text_paths.h"
#include "commands/dispatch.h"
#include "commands/plugin/plugin_channels.h"
#include "commands/plugin/plugin_contributions.h"
#include "commands/plugin/plugin_install.h"
#include "records/mcp_records.h"
#include "plugins/plugin_folders.h"
#include "plugins/plugin_package_files.h"
#include "records/skill_records.h"
#include "support/dead_process.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "plugin_fixture.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

struct PluginInstall : ::testing::Test {
  testing::TempEnv env;
  std::unique_ptr<AppState> state = testing::make_test_app_state(env, Json::object());
  fs::path home = env.app_data() / "quenda-plugins";
  fs::path source = env.root() / "src" / "writer";

  void SetUp() override { testing::write_writer_plugin(source); }

  Json call(const std::string& channel, const Json& payload) {
    auto answer = dispatch_ipc_channel(*state, channel, payload);
    EXPECT_TRUE(answer) << channel << ": " << answer.error();
    return answer ? *answer : Json();
  }
  std::string refusal(const std::string& channel, const Json& payload) {
    auto answer = dispatch_ipc_channel(*state, channel, payload);
    EXPECT_FALSE(answer) << channel << " answered " << answer->dump();
    return answer ? std::string() : answer.error();
  }
  QuendaPluginIndex index() { return *read_plugin_index(*state); }
};

TEST_F(PluginInstall, AFolderInstallsSwitchedOffAndRunsNothingUntilEnabled) {
  testing::ScopedRecordingSink events;
  Json installed = call("plugins:install", {{"path", "  " + source.string() + " "}});
  fs::path root = home / "cache" / "local" / "writer" / "local";
  EXPECT_EQ(installed["plugin"]["id"], "writer@local");
  EXPECT_EQ(installed["plugin"]["enabled"], false);
  EXPECT_EQ(installed["plugin"]["displayName"], "Writer");
  EXPECT_EQ(installed["sync"]["pluginIds"], Json::array());
  ASSERT_TRUE(fs::is_regular_file(root / "bin" / "server"));
  EXPECT_EQ(testing::file_mode(root / "bin" / "server") & 0777, 0644u);
  QuendaPluginIndexEntry entry = index().plugins.at("writer@local");
  EXPECT_FALSE(entry.enabled);
  EXPECT_EQ(entry.root, root.string());
  EXPECT_EQ(entry.active_version, "local");
  ASSERT_EQ(events->named("plugins:changed").size(), 1u);
  EXPECT_EQ(events->named("plugins:changed")[0].payload()["pluginId"], "writer@local");

  // What enabling would run, before anything runs.
  Json preview = call("plugins:preview-contributions", {{"pluginId", "writer@local"}});
  ASSERT_EQ(preview["mcpServers"].size(), 2u);
  EXPECT_EQ(preview["mcpServers"][0]["command"], (root / "bin" / "server").string());
  EXPECT_EQ(preview["mcpServers"][0]["args"], Json::array({(root / "data").string(), "--port=1"}));
  EXPECT_EQ(preview["skills"], Json::parse(R"([{"name": "writer:outline", "description": "Outlines a text"}])"));
  auto servers_now = with_store(*state, [](const AppStore& s) { return store_list<McpServerRecord>(s); });
  EXPECT_TRUE(servers_now->empty());

  Json enabled = call("plugins:set-enabled", {{"pluginId", "writer@local"}, {"enabled", true}});
  EXPECT_EQ(enabled["sync"], Json::parse(R"({"success": true, "pluginIds": ["writer@local"], "skills": 1,
                                            "mcpServers": 2})"));
  EXPECT_EQ(enabled["plugin"]["enabled"], true);
  EXPECT_EQ(events->named("plugins:changed").back().payload()["enabled"], true);

  auto skills = with_store(*state, [](const AppStore& s) { return store_list<SkillRecord>(s); });
  auto servers = with_store(*state, [](const AppStore& s) { return store_list<McpServerRecord>(s); });
  auto skill = std::find_if(skills->begin(), skills->end(), [](auto& s) { return s.name == "writer:outline"; });
  ASSERT_NE(skill, skills->end());
  EXPECT_EQ(skill->source_scope, "quenda-plugin:writer@local");
  EXPECT_EQ(skill->location, "quenda://plugins/writer@local/skills/" + path_to_slug("writer:outline"));
  ASSERT_EQ(servers->size(), 2u);
  const McpServerRecord& a = (*servers)[0];
  EXPECT_EQ(a.id, "plugin:writer@local:a");
  EXPECT_EQ(a.name, "writer__a");
  EXPECT_EQ(a.transport, "stdio");
  EXPECT_TRUE(a.enabled);
  EXPECT_EQ(a.oauth,
            Json::parse(R"({"zarvo": {"policy": "ask", "pluginId": "writer@local", "pluginName": "writer"}})"));
  const McpServerRecord& b = (*servers)[1];
  EXPECT_EQ(b.transport, "http");
  EXPECT_TRUE(b.enabled);  // "false" as a text is no boolean
  EXPECT_FALSE(b.env.has_value());
  EXPECT_FALSE(b.cwd.has_value());

  // A reinstall keeps installedAt, swaps the folder and switches off again.
  std::string installed_at = index().plugins.at("writer@local").installed_at;
  testing::write_file(source / "extra.txt", "new");
  Json again = call("plugins:install", {{"path", source.string()}});
  EXPECT_EQ(again["plugin"]["enabled"], false);
  EXPECT_EQ(again["sync"]["pluginIds"], Json::array());
  EXPECT_EQ(index().plugins.at("writer@local").installed_at, installed_at);
  EXPECT_TRUE(fs::exists(root / "extra.txt"));
  for (const auto& item : fs::directory_iterator(root.parent_path()))
    EXPECT_EQ(item.path().filename(), "local") << item.path();
  servers = with_store(*state, [](const AppStore& s) { return store_list<McpServerRecord>(s); });
  EXPECT_TRUE(servers->empty());

  Json removed = call("plugins:uninstall", {{"pluginId", " writer@local "}});
  EXPECT_EQ(removed["pluginId"], "writer@local");
  EXPECT_FALSE(fs::exists(home / "cache" / "local" / "writer"));
  EXPECT_TRUE(index().plugins.empty());
  EXPECT_EQ(refusal("plugins:uninstall", {{"pluginId", "writer@local"}}), "plugin `writer@local` is not installed");
}

TEST_F(PluginInstall, ArchivesInstallFromTheirTopFolderAndUnsafeNamesWriteNothing) {
  fs::path zip = env.root() / "writer.zip";
  ASSERT_TRUE(testing::write_zip(zip, testing::writer_zip_entries("writer-main")));
  Json installed = call("plugins:install", {{"path", zip.string()}});
  EXPECT_EQ(installed["plugin"]["id"], "writer@local");

  // A link entry becomes a plain file: no link is ever made.
  auto entries = testing::writer_zip_entries("");
  entries.push_back({"skills/escape", "/etc", false, true});
  ASSERT_TRUE(testing::write_zip(zip, entries));
  call("plugins:install", {{"path", zip.string()}});
  fs::path escape = home / "cache" / "local" / "writer" / "local" / "skills" / "escape";
  EXPECT_EQ(fs::symlink_status(escape).type(), fs::file_type::regular);

  for (const char* name :
       {"../evil.txt", "a/../../evil.txt", "/evil.txt", "\\evil.txt", "C:evil.txt", "..\\evil.txt"}) {
    auto unsafe = testing::writer_zip_entries("");
    unsafe.insert(unsafe.begin() + 1, {name, "evil"});
    ASSERT_TRUE(testing::write_zip(zip, unsafe));
    EXPECT_EQ(refusal("plugins:install", {{"path", zip.string()}}),
              std::string("archive contains an unsafe path: ") + name);
  }
  EXPECT_FALSE(fs::exists(home / ".tmp" / "evil.txt"));
  EXPECT_FALSE(fs::exists(home / "evil.txt"));
  EXPECT_FALSE(fs::exists(fs::path("/evil.txt")));
  for (const auto& item : fs::recursive_directory_iterator(home / ".tmp"))
    EXPECT_NE(item.path().filename(), "evil.txt") << item.path();

  struct Case {
    const char* name;
    bool enclosed;
  } cases[] = {{"a/b.txt", true}, {"a/../b.txt", true}, {"./a", true},        {"a\\..\\b", true},
               {"..", false},     {"../a", false},      {"a/../../b", false}, {"/a", false},
               {"\\a", false},    {"c:/a", false},      {"Z:a", false},       {"a\\..\\..\\b", false}};
  for (const Case& c : cases) EXPECT_EQ(is_enclosed_archive_name(c.name), c.enclosed) << c.name;

  EXPECT_EQ(refusal("plugins:install", {{"path", (env.root() / "missing.zip").string()}}),
            "plugin source does not exist: " + (env.root() / "missing.zip").string());
  testing::write_file(env.root() / "not.zip", "plain text");
  EXPECT_FALSE(refusal("plugins:install", {{"path", (env.root() / "not.zip").string()}}).empty());
  EXPECT_EQ(refusal("plugins:install", Json::object()), "plugins:install requires `path`");
}

TEST_F(PluginInstall, BombsStopAtTheCapsCountedWhileWriting) {
  fs::path zip = env.root() / "bomb.zip";
  auto entries = testing::writer_zip_entries("");
  entries.push_back({"big.bin", std::string(4096, 'x')});
  for (int i = 0; i < 8; ++i) entries.push_back({"many/" + std::to_string(i), "x"});
  ASSERT_TRUE(testing::write_zip(zip, entries));
  auto too_big = install_plugin_package(*state, zip.string(), "local", {1000, 2048});
  EXPECT_EQ(too_big.error(), "plugin package is too large: more than 2048 bytes");
  auto too_many = install_plugin_package(*state, zip.string(), "local", {10, uint64_t(1) << 30});
  EXPECT_EQ(too_many.error(), "plugin package is too large: more than 10 entries");
  EXPECT_TRUE(index().plugins.empty());

  // The same caps bind a folder's copy.
  testing::write_file(source / "big.bin", std::string(4096, 'x'));
  EXPECT_EQ(install_plugin_package(*state, source.string(), "local", {1000, 2048}).error(),
            "plugin package is too large: more than 2048 bytes");
  EXPECT_EQ(install_plugin_package(*state, source.string(), "local", {3, uint64_t(1) << 30}).error(),
            "plugin package is too large: more than 3 entries");
}

TEST_F(PluginInstall, LinksAndSpecialFilesInAFolderAreRefused) {
  fs::create_symlink("/etc/passwd", source / "skills" / "passwd");
  auto linked = refusal("plugins:install", {{"path", source.string()}});
  EXPECT_EQ(linked, "plugin packages must not contain symlinks: " + (source / "skills" / "passwd").string());
  fs::remove(source / "skills" / "passwd");
  ASSERT_EQ(::mkfifo((source / "pipe").c_str(), 0600), 0);
  EXPECT_EQ(refusal("plugins:install", {{"path", source.string()}}),
            "plugin packages must contain only files and folders: " + (source / "pipe").string());
  EXPECT_TRUE(index().plugins.empty());
}

// Every entry of a folder (none when it is absent).
std::vector<fs::path> entries_of(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& item : fs::directory_iterator(folder, ec)) out.push_back(item.path());
  return out;
}

// Whatever refuses an install, from the archive's unpacking to the staged
// copy's check, neither the staging folder nor a staged copy stays.
TEST_F(PluginInstall, RefusedInstallsLeaveNoStaging) {
  fs::path zip = env.root() / "bomb.zip";
  auto entries = testing::writer_zip_entries("");
  entries.push_back({"big.bin", std::string(4096, 'x')});
  ASSERT_TRUE(testing::write_zip(zip, entries));
  EXPECT_FALSE(install_plugin_package(*state, zip.string(), "local", {1000, 2048}).ok());
  auto unsafe = testing::writer_zip_entries("");
  unsafe.insert(unsafe.begin() + 1, {"../evil.txt", "evil"});
  ASSERT_TRUE(testing::write_zip(zip, unsafe));
  EXPECT_FALSE(install_plugin_package(*state, zip.string(), "local").ok());
  testing::write_file(env.root() / "not.zip", "plain text");
  EXPECT_FALSE(install_plugin_package(*state, (env.root() / "not.zip").string(), "local").ok());
  // Folders refused while their copy is staged in the cache.
  testing::write_file(source / "big.bin", std::string(4096, 'x'));
  EXPECT_FALSE(install_plugin_package(*state, source.string(), "local", {1000, 2048}).ok());
  fs::remove(source / "big.bin");
  fs::create_symlink("/etc/passwd", source / "skills" / "passwd");
  EXPECT_FALSE(install_plugin_package(*state, source.string(), "local").ok());
  EXPECT_TRUE(fs::exists("/etc/passwd"));

  EXPECT_EQ(entries_of(home / ".tmp"), std::vector<fs::path>{});
  EXPECT_EQ(entries_of(home / "cache" / "local" / "writer"), std::vector<fs::path>{});
  EXPECT_TRUE(index().plugins.empty());
}

// What a killed run left is removed at start: staging named for a process
// that no longer runs, and older staging (an earlier build's names) changed
// before the start; a live run's staging and the backup of a replaced
// version stay.
TEST_F(PluginInstall, StaleStagingIsRemovedAtStart) {
  const std::string dead_pid = testing::dead_pid_text();
  const fs::path tmp = home / ".tmp";
  const fs::path name_dir = home / "cache" / "local" / "writer";
  for (const fs::path& folder : {tmp / ("install-" + dead_pid + "-1-0"), tmp / "install-1700000000000",
                                 tmp / ("marketplace-" + dead_pid + "-1-0"), name_dir / ".staged-1700000000000-local",
                                 name_dir / (".staged-" + dead_pid + "-1-0")})
    testing::write_file(folder / "extracted" / "big.bin", "x");
  fs::create_symlink("/etc/passwd", tmp / ("install-" + dead_pid + "-1-0") / "passwd");
  const auto earlier = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(tmp / "install-1700000000000", earlier);
  fs::last_write_time(name_dir / ".staged-1700000000000-local", earlier);
  const fs::path live = tmp / ("install-" + std::to_string(getppid()) + "-1-0");
  const fs::path backup = name_dir / ".backup-1700000000000-local";
  testing::write_file(live / "x", "x");
  testing::write_file(backup / "x", "x");

  EXPECT_EQ(remove_stale_plugin_staging(*state), 5u);
  EXPECT_EQ(entries_of(tmp), std::vector<fs::path>{live});
  EXPECT_EQ(entries_of(name_dir), std::vector<fs::path>{backup});
  EXPECT_TRUE(fs::exists("/etc/passwd"));
}

TEST_F(PluginInstall, RootsAreFoundOneLevelDown) {
  fs::path parent = env.root() / "parent";
  testing::write_writer_plugin(parent / "one");
  EXPECT_EQ(*find_plugin_root(parent), parent / "one");
  testing::write_writer_plugin(parent / "two");
  EXPECT_EQ(find_plugin_root(parent).error(), "plugin archive contains multiple plugin roots");
  fs::path deep = env.root() / "deep";
  testing::write_writer_plugin(deep / "a" / "b");
  EXPECT_EQ(find_plugin_root(deep).error(), "plugin source does not contain .zarvo-plugin/plugin.json");
}

TEST_F(PluginInstall, AnEditedIndexNeverDeletesOutsideTheCache) {
  call("plugins:install", {{"path", source.string()}});
  fs::path outside = env.root() / "precious" / "plugin";
  testing::write_file(outside / "keep.txt", "keep");
  QuendaPluginIndex edited = index();
  edited.plugins.at("writer@local").root = outside.string();
  ASSERT_TRUE(write_plugin_index(*state, edited));
  call("plugins:uninstall", {{"pluginId", "writer@local"}});
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));
  EXPECT_TRUE(index().plugins.empty());
}

TEST_F(PluginInstall, ConcurrentInstallsOfDistinctPluginsKeepEveryEntry) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 20; ++i) {
    fs::path folder = env.root() / "many" / std::to_string(i);
    std::string manifest = testing::kWriterManifest;
    manifest.replace(manifest.find("\"writer\""), 8, "\"p" + std::to_string(i) + "\"");
    testing::write_file(folder / "plugin.json", manifest);
    threads.emplace_back([this, folder] { EXPECT_TRUE(install_plugin_package(*state, folder.string(), "local")); });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(index().plugins.size(), 20u);
}

TEST_F(PluginInstall, ChannelPayloadsAndFailures) {
  call("plugins:install", {{"path", source.string()}});
  for (const Json& payload : {Json(nullptr), Json::object(), Json{{"pluginId", 3}}, Json{{"pluginId", "  "}}})
    EXPECT_EQ(refusal("plugins:uninstall", payload), "plugins:uninstall requires `pluginId`");
  EXPECT_EQ(refusal("plugins:uninstall", {{"pluginId", "writer"}}), "plugin id must use `<name>@<marketplace>`");
  EXPECT_EQ(refusal("plugins:set-enabled", {{"pluginId", "writer@local"}}), "plugins:set-enabled requires `enabled`");
  EXPECT_EQ(refusal("plugins:set-enabled", {{"enabled", true}}), "plugins:set-enabled requires `pluginId`");
  EXPECT_EQ(refusal("plugins:set-enabled", {{"pluginId", "writer@local"}, {"enabled", "true"}}),
            "plugins:set-enabled requires `enabled`");
  EXPECT_EQ(refusal("plugins:read-data", {{"pluginId", "writer@local"}, {"source", "media.count"}}),
            "plugin `writer@local` is disabled");
  EXPECT_EQ(refusal("plugins:read-data", {{"pluginId", " writer@local"}, {"source", "media.count"}}).substr(0, 11),
            "plugin name");
  EXPECT_TRUE(refusal("plugins:read-data", Json(nullptr)).starts_with("plugins:read-data payload invalid: "));
  EXPECT_TRUE(refusal("plugins:read-data", Json("x")).starts_with("plugins:read-data payload invalid: "));
  EXPECT_TRUE(refusal("plugins:marketplace", Json(nullptr)).starts_with("plugins:marketplace payload invalid: "));
  EXPECT_TRUE(refusal("plugins:install-marketplace", Json::object())
                  .starts_with("plugins:install-marketplace payload invalid: "));
  // Only whole names are the family's.
  EXPECT_TRUE(refusal("plugins:List", Json::object()).starts_with("Zarvo host does not recognize channel"));
  EXPECT_TRUE(refusal("plugins:", Json::object()).starts_with("Zarvo host does not recognize channel"));
  // No model turn installs or enables a plugin.
  auto tool = dispatch_ipc_channel(*state, "plugins:set-enabled", {{"pluginId", "writer@local"}, {"enabled", true}},
                                   ChannelCaller::AgentTool);
  EXPECT_FALSE(tool);
  EXPECT_FALSE(index().plugins.at("writer@local").enabled);

  Json list = call("plugins:list", nullptr);
  EXPECT_EQ(list["schemaVersion"], 1);
  EXPECT_EQ(list["root"], home.string());
  ASSERT_EQ(list["plugins"].size(), 1u);

  call("plugins:set-enabled", {{"pluginId", "writer@local"}, {"enabled", true}});
  Json read = call("plugins:read-data", {{"pluginId", "writer@local"}, {"source", " media.count "}});
  EXPECT_EQ(read["source"], "media.count");
  EXPECT_EQ(read["data"]["total"], 0);
  EXPECT_EQ(refusal("plugins:read-data", {{"pluginId", "writer@local"}, {"source", "subjects.count"}}),
            "plugin `writer` requires `subjects.read` or `assets.read` capability");
  EXPECT_EQ(refusal("plugins:read-data", {{"pluginId", "writer@local"}, {"source", "media.list"}}),
            "unknown plugin data source `media.list`");

  Json page = call("plugins:home", nullptr);
  ASSERT_EQ(page["widgets"].size(), 3u);
  EXPECT_EQ(page["widgets"][0]["id"], "writer@local:early");
  EXPECT_EQ(page["widgets"][0]["limit"], 4);
  EXPECT_EQ(page["widgets"][0]["data"]["total"], 0);
  EXPECT_EQ(page["widgets"][1]["id"], "writer@local:plain");
  EXPECT_EQ(page["widgets"][1]["limit"], 1);
  EXPECT_TRUE(page["widgets"][1]["data"].is_null());
  EXPECT_EQ(page["widgets"][2]["limit"], 20);
  EXPECT_EQ(page["widgets"][2]["data"]["assets"], Json::array());
  EXPECT_EQ(page["quickActions"][0]["id"], "writer@local:a");
  EXPECT_EQ(page["quickActions"][0]["order"], 0);
  EXPECT_EQ(page["quickActions"][1]["id"], "writer@local:b");

  // A disabled plugin drops out of the contributions at the next sync.
  call("plugins:set-enabled", {{"pluginId", "writer@local"}, {"enabled", false}});
  Json sync = call("plugins:sync-capabilities", nullptr);
  EXPECT_EQ(sync["pluginIds"], Json::array());
  EXPECT_EQ(sync["mcpServers"], 0);
}

}  // namespace
}  // namespace zarvo
