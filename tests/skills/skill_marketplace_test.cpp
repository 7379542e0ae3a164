// The marketplace registry: the accepted addresses, its entry forms, and the
// download's failures against a server on 127.0.0.1.
#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "skills/skill_marketplace.h"
#include "support/loopback_server.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

class RegistryServer {
 public:
  RegistryServer() {
    server_.Get("/ok.json", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(
          R"([{"id":"a","name":"A","author":"x","description":"d","repo":"o/r","extra":1},["b","B","y","e","o/s#dev"]])",
          "application/json");
    });
    server_.Get("/object.json", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"({"id":"a"})", "application/json");
    });
    server_.Get("/short.json", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(R"([{"id":"a","name":"A","author":"x","repo":"o/r"}])", "application/json");
    });
    server_.Get("/moved.json",
                [this](const httplib::Request&, httplib::Response& res) { res.set_redirect(base() + "ok.json"); });
    port_ = testing::serve_on_loopback(server_, thread_);
  }
  ~RegistryServer() {
    server_.stop();
    thread_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
};

TEST(SkillMarketplace, FetchesParsesAndRefuses) {
  testing::ScopedVariables vars;
  vars.set("NO_PROXY", "127.0.0.1");
  vars.set("no_proxy", "127.0.0.1");
  RegistryServer server;
  auto ok = fetch_skill_marketplace_registry(" " + server.base() + "ok.json ", "unused");
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(ok->url, server.base() + "ok.json");
  ASSERT_EQ(ok->entries.size(), 2u);
  EXPECT_EQ(ok->entries[1].repo, "o/s#dev");
  auto by_default = fetch_skill_marketplace_registry("  ", server.base() + "ok.json");
  ASSERT_TRUE(by_default.ok());

  auto missing = fetch_skill_marketplace_registry(server.base() + "none.json", "");
  EXPECT_EQ(missing.error(), "request `" + server.base() + "none.json` failed with HTTP 404 Not Found");
  auto object = fetch_skill_marketplace_registry(server.base() + "object.json", "");
  EXPECT_TRUE(object.error().starts_with("failed to parse `" + server.base() + "object.json`: ")) << object.error();
  auto short_entry = fetch_skill_marketplace_registry(server.base() + "short.json", "");
  EXPECT_NE(short_entry.error().find("description"), std::string::npos) << short_entry.error();
  // A redirect must stay on https.
  auto moved = fetch_skill_marketplace_registry(server.base() + "moved.json", "");
  EXPECT_TRUE(moved.error().starts_with("failed to request `")) << moved.error();

  for (const char* url : {"http://raw.githubusercontent.com/x", "https://RAW.githubusercontent.com/x",
                          "https://example.com/x", "file:///etc/passwd", "http://10.0.0.1:80/x"})
    EXPECT_EQ(fetch_skill_marketplace_registry(std::string(url), "").error(),
              "skill marketplace registry must be a GitHub HTTPS URL")
        << url;
  EXPECT_FALSE(is_git_repository_source("/home/me/skills"));
  EXPECT_FALSE(is_git_repository_source("./x"));
  EXPECT_TRUE(is_git_repository_source("owner/repo"));
}

}  // namespace
}  // namespace zarvo
