// The update check against a local update service: version decisions,
// failures, the six-hour throttle, the in-flight refusal and one
// "app:update-available" per newer version.
#include <gtest/gtest.h>

#include <httplib.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "commands/system/update_check.h"
#include "support/recording_sink.h"

namespace zarvo {
namespace {

class UpdateService : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.Get("/api/updates/app", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      ++requests_;
      last_query_ = req.get_param_value("platform") + "|" + req.get_param_value("arch") + "|" +
                    req.get_param_value("currentVersion");
      last_agent_ = req.get_header_value("User-Agent");
      res.status = status_;
      res.set_content(body_, "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    server_.set_idle_interval(0, 50000);  // stop() is seen within 50 ms
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // A stop before the listen loop runs would be lost.
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    config_.base_url = "http://127.0.0.1:" + std::to_string(port_);
    config_.app_version = "2.2.7";
    config_.now = [this] { return now_; };
  }
  void TearDown() override {
    server_.stop();
    thread_.join();
  }
  void answer(int status, std::string body) {
    std::lock_guard lock(mutex_);
    status_ = status;
    body_ = std::move(body);
  }
  Json check(bool force = true) {
    auto result = check_app_update_with(cell_, config_, force);
    EXPECT_TRUE(result.ok());
    return result.ok() ? *result : Json();
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  int status_ = 200;
  std::string body_;
  int requests_ = 0;
  std::string last_query_, last_agent_;
  AppUpdateCell cell_{"App update state lock is poisoned"};
  UpdateCheckConfig config_;
  std::chrono::steady_clock::time_point now_ = std::chrono::steady_clock::now();
  testing::ScopedRecordingSink sink_;
};

TEST(AppVersion, Parsing) {
  using V = std::array<uint64_t, 4>;
  EXPECT_EQ(parse_app_version("v2.3.0"), (V{2, 3, 0, 0}));
  EXPECT_EQ(parse_app_version("2.2.7-beta.1"), (V{2, 2, 7, 0}));
  EXPECT_EQ(parse_app_version("2.2.x"), (V{2, 2, 0, 0}));
  EXPECT_EQ(parse_app_version("+2.10.0.1.9"), (V{2, 10, 0, 1}));
  EXPECT_EQ(parse_app_version("99999999999999999999.1"), (V{0, 1, 0, 0}));
  EXPECT_LT(parse_app_version("2.9.9"), parse_app_version("2.10.0"));
}

TEST_F(UpdateService, DecidesFromTheServiceAnswer) {
  struct Case {
    int status;
    std::string body;
    bool success, has_update;
    std::string latest_or_message;
  };
  for (const Case& c : std::vector<Case>{
           {200, R"({"ready":true,"version":"v2.3.0"})", true, true, "2.3.0"},
           {200, R"({"ready":true,"version":"2.2.7"})", true, false, "2.2.7"},
           {200, R"({"ready":true,"version":"2.2.7-beta.1"})", true, false, "2.2.7-beta.1"},
           {200, R"({"ready":true,"version":"2.2.7-beta.1","updateAvailable":true})", true, true, "2.2.7-beta.1"},
           {200, R"({"ready":false,"version":"9.0.0"})", true, false, "9.0.0"},
           {200, R"({"ready":true,"version":"  vv ","tag":"2.9.0"})", false, false, "更新源没有返回有效版本号"},
           {200, R"({"ready":true,"tag":"v2.4.0"})", true, true, "2.4.0"},
           {200, R"({"ready":"yes","version":"2.3.0"})", false, false, ""},
           {200, "<html>oops</html>", false, false, ""},
           {404, R"({"version":" v3.0.0"})", true, false, "3.0.0"},
           {503, R"({"message":"down"})", false, false, "更新源请求失败：HTTP 503 Service Unavailable"},
           // A notice is kilobytes; megabytes of it are refused, not read.
           {200, R"({"ready":true,"version":"2.3.0","notes":")" + std::string(2u << 20, 'x') + R"("})", false, false,
            ""},
       }) {
    answer(c.status, c.body);
    Json result = check();
    const std::string shown = c.body.substr(0, 80);
    EXPECT_EQ(result["success"], c.success) << shown;
    EXPECT_EQ(result["hasUpdate"], c.has_update) << shown;
    if (c.success) {
      EXPECT_EQ(result["notice"]["latestVersion"], c.latest_or_message) << shown;
      EXPECT_EQ(result["notice"]["currentVersion"], "2.2.7");
    } else if (!c.latest_or_message.empty()) {
      EXPECT_EQ(result["message"], c.latest_or_message) << shown;
    } else {
      EXPECT_FALSE(result["message"].get<std::string>().empty());
    }
  }
  EXPECT_EQ(last_agent_, "Zarvo/2.2.7");
  EXPECT_EQ(last_query_.substr(0, 6), "linux|");
}

TEST_F(UpdateService, DownloadLinkMustBeAWebLink) {
  answer(200, R"({"ready":true,"version":"2.3.0","asset":{"url":"ftp://x/y"},"releaseUrl":"https://r.example/rel"})");
  EXPECT_EQ(check()["notice"]["htmlUrl"], config_.base_url + "/download");
  answer(200, R"({"ready":true,"version":"2.3.0","asset":{},"releaseUrl":"HTTPS://r.example/rel"})");
  EXPECT_EQ(check()["notice"]["htmlUrl"], "HTTPS://r.example/rel");
}

TEST_F(UpdateService, ThrottleCountsEveryRealCheck) {
  answer(503, "{}");
  EXPECT_EQ(check(false)["success"], false);
  answer(200, R"({"ready":true,"version":"2.3.0"})");
  Json throttled = check(false);
  EXPECT_EQ(throttled["throttled"], true);
  EXPECT_EQ(throttled["message"], "Update check skipped due to interval throttling");
  now_ += std::chrono::seconds(21599);
  EXPECT_EQ(check(false)["throttled"], true);
  now_ += std::chrono::seconds(1);
  EXPECT_EQ(check(false)["hasUpdate"], true);
  EXPECT_EQ(requests_, 2);
}

TEST_F(UpdateService, AnnouncesEachNewerVersionOnce) {
  answer(200, R"({"ready":true,"version":"2.3.0"})");
  check(false);
  now_ += std::chrono::hours(7);
  check(false);
  EXPECT_EQ(sink_->named("app:update-available").size(), 1u);
  check(true);
  EXPECT_EQ(sink_->named("app:update-available").size(), 2u);
  answer(200, R"({"ready":true,"version":"2.4.0"})");
  now_ += std::chrono::hours(7);
  check(false);
  auto events = sink_->named("app:update-available");
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events.back().payload()["latestVersion"], "2.4.0");
}

TEST_F(UpdateService, SecondCheckWhileOneRunsIsRefused) {
  (void)cell_.with([](AppUpdateState& s) { s.in_flight = true; });
  Json refused = check(true);
  EXPECT_EQ(refused, (Json{{"success", false},
                           {"hasUpdate", false},
                           {"inFlight", true},
                           {"message", "Update check already in flight"}}));
  cell_.mark_broken();
  auto broken = check_app_update_with(cell_, config_, true);
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error(), "App update state lock is poisoned");
}

}  // namespace
}  // namespace zarvo
