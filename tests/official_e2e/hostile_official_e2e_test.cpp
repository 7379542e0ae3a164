// The official service as an attacker or a broken proxy would answer it,
// seen through `zarvo --headless`: replies nested a million levels deep, a
// sign-in reply that is not JSON but quotes tokens, and curl's config files
// (they hold the access token) after the program dies mid-request.
#include "official_e2e/official_e2e_fixture.h"

#include <httplib.h>
#include <signal.h>

#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "support/loopback_server.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::OfficialProgram;

constexpr size_t kDeep = 1000000;

std::string deep_array_text() { return std::string(kDeep, '[') + std::string(kDeep, ']'); }

// A service that answers every request with `body`, except the SMS sign-in
// when `sign_in` is set; it remembers the paths it was asked for.
class HostileOfficial {
 public:
  HostileOfficial() {
    auto handler = [this](const httplib::Request& request, httplib::Response& response) { reply(request, response); };
    server_.Get(".*", handler);
    server_.Post(".*", handler);
    port_ = testing::serve_on_loopback(server_, thread_);
  }
  ~HostileOfficial() {
    server_.stop();
    thread_.join();
  }

  void answer(std::string body, std::optional<std::string> sign_in = std::nullopt) {
    std::lock_guard lock(mutex_);
    body_ = std::move(body);
    sign_in_ = std::move(sign_in);
  }

  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::set<std::string> paths() const {
    std::lock_guard lock(mutex_);
    return paths_;
  }

 private:
  void reply(const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex_);
    std::string path = request.path;
    if (size_t root = path.find("/zarvo/v1"); root != std::string::npos) path = path.substr(root + 9);
    paths_.insert(path);
    bool signing_in = sign_in_ && path == "/auth/login/sms";
    response.set_content(signing_in ? *sign_in_ : body_, "application/json");
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::string body_;
  std::optional<std::string> sign_in_;
  std::set<std::string> paths_;
};

// Every official call meets a reply nested a million levels deep: start-up's
// pricing, the SMS code, and once signed in (the sign-in itself answers
// well) the profile, points, models, keys and default models. Each call
// answers, and the program ends normally.
TEST(HostileOfficial, RepliesNestedAMillionDeepNeitherCrashAStartNorACall) {
  HostileOfficial service;
  Json session = {{"success", true},
                  {"code", 0},
                  {"message", "ok"},
                  {"data",
                   {{"accessToken", "tok-deep-aaaaaaaaaaaa"},
                    {"refreshToken", "ref-deep-bbbbbbbbbbbb"},
                    {"expiresIn", 3600},
                    {"apiKey", "sk-deepcccccccccccccc"},
                    {"user", {{"id", "u1"}, {"phone", kPhone}}}}}};
  service.answer(deep_array_text(), session.dump());
  testing::TempEnv env;
  testing::write_official_home(env, service.base_url());

  OfficialProgram app(ZARVO_PROGRAM);
  app.invoke("zarvo-auth:send-sms-code", {{"phone", kPhone}});
  Json signed_in = app.invoke("zarvo-auth:login-sms", {{"phone", kPhone}, {"code", "123456"}});
  ASSERT_TRUE(signed_in.contains("ok")) << signed_in.dump();
  for (const char* channel : {"zarvo-auth:points", "zarvo-auth:api-keys:list", "official:models:list",
                              "zarvo-auth:pricing-refresh", "official:account:summary", "zarvo-auth:get-session"}) {
    Json reply = app.invoke(channel);
    EXPECT_TRUE(reply.contains("ok")) << channel << ": " << reply.dump();
  }
  EXPECT_EQ(app.finish(), 0);
  std::set<std::string> asked = service.paths();
  for (const char* path : {"/models/pricing", "/auth/send-sms-code", "/users/me/points"})
    EXPECT_TRUE(asked.count(path)) << path;
  EXPECT_GE(asked.size(), 6u);
}

// A sign-in reply that is not JSON is quoted in the error text, but never
// the tokens in it, whatever form they take.
TEST(HostileOfficial, ASignInReplyThatIsNotJsonShowsNoToken) {
  const std::string token = "tok-leak-0123456789abcdef";
  const std::string key = "sk-leak0123456789abcdef";
  const std::string bodies[] = {
      // Cut off in the middle.
      R"({"success":true,"data":{"accessToken":")" + token + R"(","refreshToken":")" + token + R"(","apiKey":")" + key,
      "access_token=" + token + "&refresh_token=" + token + "&api_key=" + key,
      "<html>Authorization: Bearer " + token + " key " + key + "</html>",
  };
  HostileOfficial service;
  testing::TempEnv env;
  testing::write_official_home(env, service.base_url());
  for (const std::string& body : bodies) {
    SCOPED_TRACE(body);
    service.answer("{}", body);
    OfficialProgram app(ZARVO_PROGRAM);
    Json reply = app.invoke("zarvo-auth:login-sms", {{"phone", kPhone}, {"code", "123456"}});
    std::string text = reply.dump();
    EXPECT_NE(text.find("非 JSON"), std::string::npos) << text;
    EXPECT_EQ(text.find("leak"), std::string::npos) << text;
    EXPECT_EQ(app.finish(), 0);
  }
}

// The folders of curl requests in TMPDIR, and those holding a config file.
std::vector<fs::path> curl_configs(const fs::path& tmp) {
  std::vector<fs::path> found;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(tmp, ec))
    if (entry.path().filename() == "request.conf") found.push_back(entry.path());
  return found;
}

// A signed-in program whose points request the service holds, so that
// curl's config in TMPDIR carries the access token, ended by `sig`.
class CurlConfigs : public OfficialE2e {
 protected:
  void SetUp() override {
    OfficialE2e::SetUp();
    fs::create_directories(tmp_);
    variables_.set("TMPDIR", tmp_.string());
  }

  void end_mid_request(int sig) {
    OfficialProgram app(ZARVO_PROGRAM);
    sign_in(app);
    service_.stall("/users/me/points");
    app.send("zarvo-auth:points");
    ASSERT_TRUE(testing::wait_until([&] { return service_.stalled_count() == 1; }));
    ASSERT_FALSE(testing::files_holding_secrets(tmp_, service_).empty());
    ASSERT_EQ(::kill(app.pid(), sig), 0);
    service_.release("/users/me/points");
    app.finish();
  }

  void expect_no_config_left() {
    EXPECT_EQ(testing::files_holding_secrets(tmp_, service_), std::vector<std::string>{});
    EXPECT_EQ(curl_configs(tmp_), std::vector<fs::path>{});
  }

  const fs::path tmp_ = env_.root() / "tmp";
  testing::ScopedVariables variables_;
};

// A crash the program sees removes them at once.
TEST_F(CurlConfigs, ACrashRemovesThemAtOnce) {
  end_mid_request(SIGSEGV);
  expect_no_config_left();
}

// A kill it cannot see leaves them until the next start removes them.
TEST_F(CurlConfigs, AKillLeavesThemUntilTheNextStart) {
  end_mid_request(SIGKILL);
  EXPECT_FALSE(curl_configs(tmp_).empty());
  OfficialProgram next(ZARVO_PROGRAM);
  next.invoke("zarvo-auth:get-session");
  EXPECT_EQ(next.finish(), 0);
  expect_no_config_left();
}

}  // namespace
}  // namespace zarvo
