// Feedback reports leave the machine without the keys they quote: the
// diagnostics upload ("logs:upload-report") and the feedback sent to the
// official service, through the real program against a server on 127.0.0.1
// that keeps every body it receives.
#include <httplib.h>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/headless_session.h"
#include "support/loopback_server.h"
#include "support/official_home.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

// A user's own key the program never held, and the official API key of the
// signed-in session the store holds.
constexpr char kOwnKey[] = "sk-mine0123456789abcdefXYZ";
constexpr char kOfficialKey[] = "zk-official-0123456789abcdef";
constexpr char kAccessToken[] = "tok-access-0123456789abcdef";

class RecordingServer {
 public:
  RecordingServer() {
    server_.Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
      {
        std::lock_guard lock(mutex_);
        bodies_.push_back(request.path + "\n" + request.body);
      }
      if (request.path == "/upload")
        response.set_content(R"({"reportId":"r","receivedAt":"t","retentionDays":1,"dedupeKey":"d"})",
                             "application/json");
      else response.set_content(R"({"success":true,"code":0,"message":"ok","data":{"id":"f1"}})", "application/json");
    });
    port_ = testing::serve_on_loopback(server_, thread_);
  }
  ~RecordingServer() {
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> bodies() const {
    std::lock_guard lock(mutex_);
    return bodies_;
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::string> bodies_;
};

TEST(ReportUpload, NoKeyAReportQuotesLeavesTheMachine) {
  RecordingServer server;
  testing::TempEnv env;
  testing::write_official_home(env, server.url(), [&](Json& settings) {
    settings["diagnostics_report_endpoint"] = server.url() + "/upload";
    settings["zarvo_auth_session_json"] = Json{
        {"accessToken", kAccessToken},
        {"refreshToken", "ref-0123456789abcdef"},
        {"expiresAt", 4102444800000},
        {"apiKey", kOfficialKey},
        {"baseUrl", server.url()}}.dump();
  });
  const std::string quoted = std::string("我的密钥 ") + kOwnKey + " 和官方密钥 " + kOfficialKey + " 都不能用";
  const Json feedback = {{"title", std::string("密钥 ") + kOwnKey},
                         {"content", quoted},
                         {"contact", kOfficialKey},
                         {"context", {{"note", quoted}}}};

  testing::HeadlessSession zarvo(ZARVO_PROGRAM);
  // To the official service at once.
  Json sent = feedback;
  sent["uploadNow"] = true;
  Json official = testing::reply_value(zarvo.invoke(1, "logs:create-feedback-report", sent));
  EXPECT_EQ(official["uploaded"], true) << official.dump();
  // Kept, then uploaded with its bundle.
  Json kept = feedback;
  kept["uploadNow"] = false;
  Json report = testing::reply_value(zarvo.invoke(2, "logs:create-feedback-report", kept));
  Json uploaded = testing::reply_value(zarvo.invoke(3, "logs:upload-report", {{"reportId", report["report"]["id"]}}));
  EXPECT_EQ(uploaded["success"], true) << uploaded.dump();
  EXPECT_EQ(zarvo.finish(), 0);

  std::vector<std::string> bodies = server.bodies();
  size_t feedback_bodies = 0, upload_bodies = 0;
  for (const std::string& body : bodies) {
    feedback_bodies += body.rfind("/zarvo/v1/users/me/feedback\n", 0) == 0;
    upload_bodies += body.rfind("/upload\n", 0) == 0;
    EXPECT_EQ(body.find(kOwnKey), std::string::npos) << body.substr(0, 3000);
    EXPECT_EQ(body.find(kOfficialKey), std::string::npos) << body.substr(0, 3000);
  }
  EXPECT_EQ(feedback_bodies, 1u);
  EXPECT_EQ(upload_bodies, 1u);
}

}  // namespace
}  // namespace zarvo
