// The home every official end-to-end test starts from: the fake official
// service, a store that points the official address at it, and the sign-in
// through the program that most tests begin with.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "helpers/time_ids.h"
#include "support/fake_official.h"
#include "support/official_home.h"
#include "support/temp_env.h"

namespace zarvo {

inline constexpr char kPhone[] = "13800000000";

class OfficialE2e : public ::testing::Test {
 protected:
  void SetUp() override { testing::write_official_home(env_, service_.base_url()); }

  // Signs in through the program and waits for the data refresh that a
  // sign-in starts, so the test's own requests do not race with it; the
  // sign-in's reply value.
  Json sign_in(testing::OfficialProgram& app) {
    Json reply = app.sign_in(service_, kPhone);
    Json value = testing::reply_value(reply);
    EXPECT_EQ(value.value("success", false), true) << reply.dump();
    app.wait_for_update("official-background-refresh");
    return value;
  }

  // Sends a chat message and waits until the model's reply streams or the
  // turn fails; that event line.
  static Json send_chat(testing::OfficialProgram& app, const std::string& session_id) {
    app.send("chat:send-message", {{"sessionId", session_id}, {"message", "你好"}}, "ipc_send");
    return app.wait_for([&](const Json& line) {
      if (line.value("event", "") != "runtime:event") return false;
      const Json& payload = line["payload"];
      return payload.value("sessionId", "") == session_id &&
             (payload.value("eventType", "") == "runtime:text-delta" ||
              payload["payload"].value("checkpointType", "") == "chat.error");
    });
  }

  // Chats (a failed turn is a test failure); the bearer names of the chat
  // requests the service received.
  std::vector<std::string> chat_bearers(testing::OfficialProgram& app, const std::string& session_id) {
    Json line = send_chat(app, session_id);
    EXPECT_EQ(line["payload"].value("eventType", ""), "runtime:text-delta") << line.dump();
    std::vector<std::string> bearers;
    for (const auto& request : service_.requests_to("/chat/completions")) bearers.push_back(request.bearer);
    return bearers;
  }

  // The store an older version left behind: this session current and as
  // the entry of the mainland realm, in the settings; `more` adds to them.
  void write_older_store(const Json& session, const std::function<void(Json& settings)>& more = {}) {
    testing::write_official_home(env_, service_.base_url(), [&](Json& settings) {
      settings["zarvo_auth_session_json"] = session.dump();
      settings["zarvo_auth_sessions_json"] = Json{{"cn", session}}.dump();
      if (more) more(settings);
    });
  }

  // A mainland session signed in straight against the fake, as an older
  // version kept it: the sign-in reply's tokens and user, `key` as its API
  // key, valid for an hour.
  Json older_session(const Json& issued, const std::string& key) const {
    const int64_t now = now_millis();
    return Json{{"accessToken", issued.value("access_token", "")},
                {"refreshToken", issued.value("refresh_token", "")},
                {"tokenType", "Bearer"},
                {"expiresAt", now + 3600 * 1000},
                {"apiKey", key},
                {"user", issued["user"]},
                {"createdAt", now},
                {"updatedAt", now},
                {"realm", "cn"},
                {"realmLabel", "中国大陆账号"},
                {"baseUrl", service_.api_root()}};
  }

  size_t refresh_request_count() const {
    return service_.requests_to("/auth/refresh").size() + service_.requests_to("/auth/refresh-token").size();
  }

  void expect_no_secret_in_clear() {
    EXPECT_EQ(testing::files_holding_secrets(env_.root(), service_), std::vector<std::string>{});
  }

  testing::TempEnv env_;
  testing::FakeOfficial service_;
};

}  // namespace zarvo
