// Plugins through `zarvo --headless`, with a fake GitHub (web, API and raw
// origins named in the settings) on 127.0.0.1: a folder installed switched
// off, its preview, enabling and what the store then holds, the home page,
// a reinstall, refused archives, the marketplace and its install through a
// redirect, uninstalling, and the written index.
#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>

#include "app_state/app_store.h"
#include "support/headless_session.h"
#include "support/loopback_server.h"
#include "support/temp_env.h"
#include "../plugins/plugin_fixture.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

Json result_of(const Json& reply) { return reply.value("value", Json()); }
std::string error_of(const Json& reply) { return reply.value("error", std::string()); }

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(PluginsHeadless, InstallsEnablesListsTheMarketplaceAndRemoves) {
  testing::TempEnv env;
  // The marketplace's plugin "notes", whose package the web origin redirects to.
  fs::path notes_zip = env.root() / "notes.zip";
  std::string notes_manifest = testing::kWriterManifest;
  notes_manifest.replace(notes_manifest.find("\"writer\""), 8, "\"notes\"");
  auto notes_entries = testing::writer_zip_entries("notes-main");
  notes_entries[0].content = notes_manifest;
  ASSERT_TRUE(testing::write_zip(notes_zip, notes_entries));
  const std::string notes_bytes = file_bytes(notes_zip);

  httplib::Server server;
  std::vector<std::string> agents;
  std::mutex mutex;
  std::string origin;
  server.set_logger([&](const httplib::Request& req, const httplib::Response&) {
    std::lock_guard lock(mutex);
    agents.push_back(req.get_header_value("User-Agent"));
  });
  server.Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
    const std::string& p = req.path;
    if (p == "/Tallix/Quenda-release/main/community-plugins.json") {
      res.set_content(R"([{"id": "notes", "name": "Notes", "author": "A", "description": "D", "repo": "acme/notes"},
                          {"id": "old", "name": "Old", "author": "B", "description": "E", "repo": "acme/old"},
                          {"id": "bad", "name": "Bad", "author": "C", "description": "F", "repo": "a b/c"}])",
                      "application/json");
    } else if (p == "/acme/notes/main/.zarvo-plugin/plugin.json") {
      res.set_content(notes_manifest, "application/json");
    } else if (p == "/acme/old/master/plugin.json") {
      res.set_content(R"({"name": "old"})", "application/json");
    } else if (p == "/repos/acme/notes/releases/latest") {
      res.set_content(R"({"assets": [{"name": "notes.zip", "browser_download_url": ")" + origin +
                          R"(/dl/notes.zip"}, {"name": "notes.quendaplugin", "browser_download_url": ")" + origin +
                          R"(/dl/notes.quendaplugin"}]})",
                      "application/json");
    } else if (p == "/dl/notes.quendaplugin") {
      res.set_redirect(origin + "/objects/notes");
    } else if (p == "/objects/notes") {
      res.set_content(notes_bytes, "application/zip");
    } else {
      res.status = 404;
    }
  });
  std::thread thread;
  const int port = testing::serve_on_loopback(server, thread);
  origin = "http://127.0.0.1:" + std::to_string(port);

  AppStore store = testing::initial_local_store();
  store.settings["plugin_github_web_origin"] = origin;
  store.settings["plugin_github_api_origin"] = origin;
  store.settings["plugin_github_raw_origin"] = origin;
  testing::write_file(env.app_data() / "zarvo-state.json", record_text(store));

  const fs::path source = env.root() / "writer";
  testing::write_writer_plugin(source);
  const fs::path plugins = env.app_data() / "quenda-plugins";
  const fs::path root = plugins / "cache" / "local" / "writer" / "local";

  testing::HeadlessSession child(ZARVO_PROGRAM);
  int id = 1;
  Json installed = result_of(child.invoke(id++, "plugins:install", {{"path", source.string()}}));
  EXPECT_EQ(installed["plugin"]["id"], "writer@local");
  EXPECT_EQ(installed["plugin"]["enabled"], false);
  EXPECT_EQ(installed["sync"]["pluginIds"], Json::array());

  Json preview = result_of(child.invoke(id++, "plugins:preview-contributions", {{"pluginId", "writer@local"}}));
  ASSERT_EQ(preview["mcpServers"].size(), 2u) << preview.dump();
  EXPECT_EQ(preview["mcpServers"][0]["command"], (root / "bin" / "server").string());

  Json enabled =
      result_of(child.invoke(id++, "plugins:set-enabled", {{"pluginId", "writer@local"}, {"enabled", true}}));
  EXPECT_EQ(enabled["sync"], Json::parse(R"({"success": true, "pluginIds": ["writer@local"], "skills": 1,
                                            "mcpServers": 2})"));

  Json home = result_of(child.invoke(id++, "plugins:home", Json::object()));
  ASSERT_EQ(home["widgets"].size(), 3u) << home.dump();
  EXPECT_EQ(home["widgets"][0]["id"], "writer@local:early");
  EXPECT_EQ(home["widgets"][0]["data"]["total"], 0);
  EXPECT_EQ(home["widgets"][1]["limit"], 1);
  EXPECT_EQ(home["widgets"][2]["limit"], 20);
  EXPECT_EQ(home["quickActions"][0]["id"], "writer@local:a");

  // The saved store holds the contributions.
  child.invoke(id++, "mcp:list", Json::object());
  Json saved;
  // Waits for the writer; the deadline only guards against a hang.
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       std::chrono::steady_clock::now() < until;) {
    saved = Json::parse(testing::read_store_text(env.app_data() / "zarvo-state.json"), nullptr, false);
    if (saved.is_object() && saved["mcpServers"].dump().find("plugin:writer@local:a") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_TRUE(saved.is_object());
  EXPECT_NE(saved["skills"].dump().find("\"writer:outline\""), std::string::npos);
  Json server_a;
  for (const Json& s : saved["mcpServers"])
    if (s.value("id", "") == "plugin:writer@local:a") server_a = s;
  EXPECT_EQ(server_a["command"], (root / "bin" / "server").string());
  EXPECT_EQ(server_a["args"], Json::array({(root / "data").string(), "--port=1"}));
  EXPECT_EQ(server_a["oauth"]["zarvo"]["pluginId"], "writer@local");

  // A reinstall keeps installedAt, leaves no backup and switches off.
  std::string installed_at = installed["plugin"]["installedAt"];
  Json again = result_of(child.invoke(id++, "plugins:install", {{"path", source.string()}}));
  EXPECT_EQ(again["plugin"]["installedAt"], installed_at);
  EXPECT_EQ(again["plugin"]["enabled"], false);
  for (const auto& item : fs::directory_iterator(root.parent_path()))
    EXPECT_FALSE(item.path().filename().string().starts_with(".backup-")) << item.path();

  // A zip-slip archive and a bomb are refused; nothing lands outside.
  fs::path slip = env.root() / "slip.zip";
  auto entries = testing::writer_zip_entries("");
  entries.push_back({"../evil.txt", "evil"});
  ASSERT_TRUE(testing::write_zip(slip, entries));
  EXPECT_EQ(error_of(child.invoke(id++, "plugins:install", {{"path", slip.string()}})),
            "archive contains an unsafe path: ../evil.txt");
  EXPECT_FALSE(fs::exists(plugins / ".tmp" / "evil.txt"));
  fs::path bomb = env.root() / "bomb.zip";
  entries = testing::writer_zip_entries("");
  for (int i = 0; i < 10001; ++i) entries.push_back({"f/" + std::to_string(i), ""});
  ASSERT_TRUE(testing::write_zip(bomb, entries));
  EXPECT_EQ(error_of(child.invoke(id++, "plugins:install", {{"path", bomb.string()}})),
            "plugin package is too large: more than 10000 entries");

  // The marketplace.
  Json market_reply = child.invoke(id++, "plugins:marketplace", Json::object());
  Json market = result_of(market_reply);
  ASSERT_EQ(market["plugins"].size(), 3u) << market_reply.dump();
  EXPECT_EQ(market["plugins"][0]["packageAssetName"], "notes.quendaplugin");
  EXPECT_EQ(market["plugins"][1]["manifestUrl"], origin + "/acme/old/master/plugin.json");
  EXPECT_EQ(market["plugins"][2]["error"], "invalid GitHub repo segment `a b`");
  Json notes = result_of(child.invoke(id++, "plugins:install-marketplace", {{"id", "notes"}, {"repo", "acme/notes"}}));
  EXPECT_EQ(notes["plugin"]["id"], "notes@community") << notes.dump();
  {
    std::lock_guard lock(mutex);
    ASSERT_FALSE(agents.empty());
    for (const auto& agent : agents)
      EXPECT_EQ(agent, "Quenda/PluginMarketplace (+" + origin + "/Tallix/Quenda-release)");
  }
  EXPECT_TRUE(fs::is_directory(plugins / "cache" / "community" / "notes"));
  Json removed = result_of(child.invoke(id++, "plugins:uninstall", {{"pluginId", "notes@community"}}));
  EXPECT_EQ(removed["pluginId"], "notes@community");
  EXPECT_FALSE(fs::exists(plugins / "cache" / "community" / "notes"));

  int exit_code = child.finish();
  server.stop();
  thread.join();
  EXPECT_EQ(exit_code, 0);

  // The index, keys in the written order.
  std::string index = file_bytes(plugins / "index.json");
  size_t at = 0;
  for (const char* key : {"\"plugins\"", "\"writer@local\"", "\"activeVersion\"", "\"approvalRequired\"", "\"enabled\"",
                          "\"grantedCapabilities\"", "\"installedAt\"", "\"marketplace\"", "\"root\"", "\"updatedAt\"",
                          "\"schemaVersion\""}) {
    size_t next = index.find(key, at);
    ASSERT_NE(next, std::string::npos) << key << " in " << index;
    at = next;
  }
}

}  // namespace
}  // namespace zarvo
