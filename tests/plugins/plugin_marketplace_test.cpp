// The plugin marketplace against a fake GitHub (web, API and raw origins) on
// 127.0.0.1: registry listing, manifest discovery, asset choice, fallbacks,
// redirects, caps and the time limit.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <fstream>

#include "commands/plugin/plugin_marketplace.h"
#include "plugins/plugin_folders.h"
#include "plugins/plugin_github.h"
#include "support/loopback_server.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "plugin_fixture.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct FakeGithub : ::testing::Test {
  testing::TempEnv env;
  std::unique_ptr<AppState> state = testing::make_test_app_state(env, Json::object());
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::string origin;
  std::string zip_bytes;
  std::vector<std::string> agents;
  std::vector<std::string> paths;
  std::mutex mutex;

  void SetUp() override {
    fs::path zip = env.root() / "notes.zip";
    std::string manifest = testing::kWriterManifest;
    manifest.replace(manifest.find("\"writer\""), 8, "\"notes\"");
    auto entries = testing::writer_zip_entries("notes-main");
    entries[0].content = manifest;
    ASSERT_TRUE(testing::write_zip(zip, entries));
    zip_bytes = file_bytes(zip);
    // Noted as each request arrives: the logger runs once the answer is
    // sent, when the client's next request may already be logged.
    server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
      std::lock_guard lock(mutex);
      agents.push_back(req.get_header_value("User-Agent"));
      paths.push_back(req.path);
      return httplib::Server::HandlerResponse::Unhandled;
    });
    server.Get(".*", [this, manifest](const httplib::Request& req, httplib::Response& res) {
      const std::string& p = req.path;
      if (p == "/raw/Tallix/Quenda-release/main/community-plugins.json") {
        res.set_content(R"([{"id": "notes", "name": "Notes", "author": "A", "description": "D", "repo": ")" + origin +
                            R"(/web/acme/notes.git/"},
                            {"id": "old", "name": "Old", "author": "B", "description": "E", "repo": "acme/old"},
                            {"id": "bad", "name": "Bad", "author": "C", "description": "F", "repo": "acme"}])",
                        "application/json");
      } else if (p == "/raw/acme/notes/main/.zarvo-plugin/plugin.json") {
        res.set_content(manifest, "application/json");
      } else if (p == "/raw/acme/old/master/plugin.json") {
        res.set_content(R"({"name": "old", "version": "1.2.0"})", "application/json");
      } else if (p == "/api/repos/acme/notes/releases/latest") {
        res.set_content(R"({"assets": [
            {"name": "Plugin.ZIP", "browser_download_url": ")" +
                            origin + R"(/web/dl/zip"},
            {"name": "b.QuendaPlugin", "browser_download_url": ")" +
                            origin + R"(/web/dl/notes"},
            {"name": "a.vexplugin", "browser_download_url": ")" +
                            origin + R"(/web/dl/vex"}]})",
                        "application/json");
      } else if (p == "/web/dl/notes") {
        res.set_redirect(origin + "/web/objects/notes");
      } else if (p == "/web/objects/notes") {
        res.set_content(zip_bytes, "application/zip");
      } else if (p == "/web/dl/elsewhere") {
        res.set_redirect("http://localhost:" + std::to_string(port) + "/web/objects/notes");
      } else if (p == "/web/dl/huge") {
        res.set_content(std::string(3000, 'x'), "application/zip");
      } else if (p == "/web/dl/stall") {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        res.set_content("late", "text/plain");
      } else {
        res.status = 404;
      }
    });
    port = testing::serve_on_loopback(server, thread);
    origin = "http://127.0.0.1:" + std::to_string(port);
  }
  void TearDown() override {
    server.stop();
    thread.join();
  }
  MarketplaceClient client() {
    PluginGithubOrigins origins{origin + "/web", origin + "/api", origin + "/raw"};
    return build_marketplace_client(origins);
  }
};

TEST_F(FakeGithub, TheRegistryListsEachPluginWithItsPackage) {
  auto listed = list_plugin_marketplace(*state, QuendaPluginMarketplaceRequest{}, client());
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ((*listed)["registryUrl"], origin + "/raw/Tallix/Quenda-release/main/community-plugins.json");
  const Json& items = (*listed)["plugins"];
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]["installedPluginId"], "notes@community");
  EXPECT_EQ(items[0]["displayName"], "Writer");
  EXPECT_EQ(items[0]["packageAssetName"], "b.QuendaPlugin");
  EXPECT_EQ(items[0]["packageUrl"], origin + "/web/dl/notes");
  EXPECT_EQ(items[0]["installed"], false);
  EXPECT_TRUE(items[0]["error"].is_null());
  // Found only on master after seven misses; no release: the master archive.
  EXPECT_EQ(items[1]["manifestUrl"], origin + "/raw/acme/old/master/plugin.json");
  EXPECT_EQ(items[1]["packageAssetName"], "master source archive");
  EXPECT_EQ(items[1]["packageUrl"], origin + "/web/acme/old/archive/refs/heads/master.zip");
  EXPECT_EQ(items[1]["version"], "1.2.0");
  EXPECT_EQ(items[2]["error"], "plugin repo must use `owner/name`");
  {
    std::lock_guard lock(mutex);
    for (const auto& agent : agents)
      EXPECT_EQ(agent, "Quenda/PluginMarketplace (+" + origin + "/web/Tallix/Quenda-release)");
    // 1.2.0 tries its tag, then v1.2.0, then the latest release.
    auto at = [&](const std::string& p) { return std::find(paths.begin(), paths.end(), p) - paths.begin(); };
    EXPECT_LT(at("/api/repos/acme/old/releases/tags/1.2.0"), at("/api/repos/acme/old/releases/tags/v1.2.0"));
    EXPECT_LT(at("/api/repos/acme/old/releases/tags/v1.2.0"), at("/api/repos/acme/old/releases/latest"));
  }

  EXPECT_EQ(list_plugin_marketplace(*state, {"https://example.com/r.json"}, client()).error(),
            "plugin marketplace registry must be a GitHub HTTPS URL");
}

TEST_F(FakeGithub, AMarketplaceInstallFollowsTheRedirectAndCleansUp) {
  QuendaPluginInstallMarketplaceRequest request;
  request.repo = "acme/notes";
  auto installed = install_plugin_from_marketplace(*state, request, client());
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ((*installed)["plugin"]["id"], "notes@community");
  EXPECT_EQ((*installed)["plugin"]["enabled"], false);
  fs::path home = env.app_data() / "quenda-plugins";
  EXPECT_TRUE(fs::exists(home / "cache" / "community" / "notes" / "local" / "mcp.json"));
  for (const auto& item : fs::directory_iterator(home / ".tmp"))
    EXPECT_FALSE(item.path().filename().string().starts_with("marketplace-")) << item.path();

  auto listed = list_plugin_marketplace(*state, QuendaPluginMarketplaceRequest{}, client());
  EXPECT_EQ((*listed)["plugins"][0]["installed"], true);

  request.package_url = "https://example.com/p.zip";
  EXPECT_EQ(install_plugin_from_marketplace(*state, request, client()).error(),
            "plugin package downloads must come from GitHub release assets");
}

TEST_F(FakeGithub, DownloadsRefuseNonHttpsHopsOversizeBodiesAndStalls) {
  fs::path file = env.root() / "p.zip";
  MarketplaceClient c = client();
  auto hop = download_plugin_package(c, origin + "/web/dl/elsewhere", file);
  EXPECT_EQ(hop.error(),
            "failed to download plugin package: redirect to a non-https address refused: http://localhost:" +
                std::to_string(port) + "/web/objects/notes");
  EXPECT_EQ(download_plugin_package(c, origin + "/web/dl/huge", file, 2048).error(),
            "failed to download plugin package: larger than 2048 bytes");
  c.time_limit_ms = 200;
  auto stalled = download_plugin_package(c, origin + "/web/dl/stall", file);
  EXPECT_TRUE(stalled.error().starts_with("failed to download plugin package: ")) << stalled.error();
  auto text = fetch_github_text(client(), origin + "/api/repos/none/releases/latest");
  EXPECT_EQ(text.error(), "request `" + origin + "/api/repos/none/releases/latest` failed with HTTP 404 Not Found");
  EXPECT_EQ(fetch_github_text(client(), "https://example.com/x").error(),
            "plugin marketplace request must use a GitHub HTTPS URL");
}

TEST(PluginGithub, RepositoryNamesAndOrigins) {
  PluginGithubOrigins origins;
  EXPECT_EQ(*normalize_github_repo(origins, " https://github.com/owner/name.git/ "), "owner/name");
  EXPECT_EQ(normalize_github_repo(origins, "owner").error(), "plugin repo must use `owner/name`");
  EXPECT_EQ(normalize_github_repo(origins, "a/b/c").error(), "plugin repo must use `owner/name`");
  EXPECT_EQ(normalize_github_repo(origins, "a b/c").error(), "invalid GitHub repo segment `a b`");
  EXPECT_EQ(normalize_github_repo(origins, "a/c@d").error(), "invalid GitHub repo segment `c@d`");
  for (const char* good : {"https://github.com", "https://git.example:8443", "http://127.0.0.1:5000"})
    EXPECT_TRUE(is_plugin_marketplace_origin(good)) << good;
  for (const char* bad : {"http://github.com", "https://github.com/", "http://localhost:1", "ftp://x", "https://"})
    EXPECT_FALSE(is_plugin_marketplace_origin(bad)) << bad;
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json{{"plugin_github_raw_origin", "http://example.com"}});
  EXPECT_EQ(plugin_github_origins(*state).error(), "plugin marketplace origin must use https: http://example.com");
}

}  // namespace
}  // namespace zarvo
